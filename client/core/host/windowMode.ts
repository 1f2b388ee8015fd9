// The window follows the route: compact on the sign-in pages, maximized everywhere else. A mode's commands go
// to the host as one batch, without waiting for each reply (the host runs them in the order sent, and waiting
// for every reply behind the first render cost more than 50 ms of start-up); the first batch is followed at once
// by the command that shows the hidden window. Each change is sent after the previous batch has been answered.
// Without any route within 3 s the window is shown all the same.
import type { HostBridge } from './bridge'

export type WindowMode = 'compact' | 'workspace'

const COMPACT_PATHS = new Set(['/login', '/register'])

export function modeForPath(path: string): WindowMode {
  const clean = path.length > 1 ? path.replace(/\/+$/, '') : path
  return COMPACT_PATHS.has(clean) ? 'compact' : 'workspace'
}

export const MODE_COMMANDS: Readonly<Record<WindowMode, ReadonlyArray<readonly [string, Record<string, unknown>]>>> = {
  compact: [
    ['window.unmaximize', {}],
    ['window.setMinSize', { width: 800, height: 600 }],
    ['window.setSize', { width: 800, height: 600 }],
    ['window.setResizable', { value: false }],
    ['window.setMaximizable', { value: false }],
    ['window.center', {}],
  ],
  workspace: [
    ['window.setResizable', { value: true }],
    ['window.setMaximizable', { value: true }],
    ['window.setMinSize', { width: 1152, height: 720 }],
    ['window.maximize', {}],
  ],
}

export const SHOW_FALLBACK_MS = 3000

export interface WindowModeOptions {
  /** Defaults to the page's timers; tests pass fake ones. */
  setTimeout?: (fn: () => void, ms: number) => unknown
  clearTimeout?: (handle: unknown) => void
  showFallbackMs?: number
}

export interface WindowModeController {
  /** Queues the mode for this route (nothing happens when it is the mode already asked for). */
  follow(path: string): Promise<void>
  /** Resolves when every queued change has run. */
  settled(): Promise<void>
  readonly shown: boolean
  stop(): void
}

export function createWindowModeController(host: HostBridge, options: WindowModeOptions = {}): WindowModeController {
  const setTimer = options.setTimeout ?? ((fn, ms) => window.setTimeout(fn, ms))
  const clearTimer = options.clearTimeout ?? ((handle) => window.clearTimeout(handle as number))
  let queue: Promise<void> = Promise.resolve()
  let requested: WindowMode | null = null
  let shown = false
  let stopped = false

  const show = () => {
    if (shown || stopped) return
    shown = true
    clearTimer(fallback)
    host.invoke('window.show').catch(() => {})
  }
  const fallback = setTimer(show, options.showFallbackMs ?? SHOW_FALLBACK_MS)

  // Every command of the mode at once; a command that fails leaves the window as it is, the others still run.
  const send = (mode: WindowMode) =>
    Promise.allSettled(MODE_COMMANDS[mode].map(([command, args]) => host.invoke(command, args)))

  const run = async (mode: WindowMode) => {
    if (stopped) return
    const sent = send(mode)
    show()
    await sent
  }

  return {
    follow(path) {
      const mode = modeForPath(path)
      if (mode === requested) return queue
      requested = mode
      queue = queue.then(() => run(mode))
      return queue
    },
    settled: () => queue,
    get shown() {
      return shown
    },
    stop() {
      stopped = true
      clearTimer(fallback)
    },
  }
}
