// The desktop host as the page sees it: the marker global with its command bridge, and the read-only
// operating-system record. Outside the host neither exists and every helper here says so.

export interface HostEvent<T = unknown> {
  event: string
  id: number
  payload: T
}

export interface HostBridge {
  readonly windowLabel: string
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>
  listen<T = unknown>(event: string, callback: (event: HostEvent<T>) => void): Promise<() => Promise<void>>
}

export interface OsRecord {
  eol: string
  os_type: string
  platform: string
  family: string
  version: string
  arch: string
  exe_extension: string
}

interface HostGlobals {
  __CX_HOST__?: HostBridge
  __CX_OS__?: OsRecord
}

/** The host bridge, or null in an ordinary browser. */
export function getHost(target: object = window): HostBridge | null {
  return (target as HostGlobals).__CX_HOST__ ?? null
}

export function getOs(target: object = window): OsRecord | null {
  return (target as HostGlobals).__CX_OS__ ?? null
}

export function isDesktop(target: object = window): boolean {
  return getHost(target) !== null
}

/** The host's platform name ("linux", "macos", "windows", …) or "web". */
export function platformName(target: object = window): string {
  if (!isDesktop(target)) return 'web'
  return getOs(target)?.platform || 'web'
}
