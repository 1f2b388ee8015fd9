// Calls of the session layer.
import { api } from '../api'
import { readIdentity, type Identity, type WorkspaceKind } from './identity'

export interface WorkspaceEntry {
  workspace: WorkspaceKind
  tenantId?: string
  tenantName?: string
  roleName?: string
  label?: string
  mode?: string
}

export interface PlatformProfile {
  name: string
  phone: string
  wechat: string
  email: string
  hours: string
  icp: string
  registrationOpen: boolean
}

const quiet = { ignoreToast: true, suppressAuthExpired: true } as const

/** GET /auth/me for the start-up: quiet, because the navigation guard decides what a failure means. */
export async function fetchIdentityQuietly(): Promise<Identity> {
  return readIdentity(await api.get('/auth/me', quiet))
}

/** GET /auth/me for a refresh; a failure (an unreadable answer too) is reported. */
export async function fetchIdentity(): Promise<Identity> {
  const answer = await api.get('/auth/me')
  try {
    return readIdentity(answer)
  } catch (error) {
    api.reportFailure(error)
    throw error
  }
}

function readWorkspaces(answer: unknown): WorkspaceEntry[] {
  const items = (answer as { items?: unknown } | null)?.items
  if (!Array.isArray(items)) return []
  return items.filter(
    (entry): entry is WorkspaceEntry =>
      !!entry && typeof entry === 'object' && (entry.workspace === 'platform' || entry.workspace === 'tenant'),
  )
}

export async function fetchWorkspaces(options: { quiet?: boolean } = {}): Promise<WorkspaceEntry[]> {
  return readWorkspaces(await api.get('/auth/workspaces', options.quiet ? quiet : undefined))
}

export function enterWorkspace(tenantId: string): Promise<unknown> {
  return api.post('/auth/tenant', { tenantId })
}

export function logout(): Promise<unknown> {
  return api.post('/auth/logout')
}

export function fetchPlatformProfile(): Promise<Partial<PlatformProfile>> {
  return api.get<Partial<PlatformProfile>>('/public/platform-profile', quiet)
}
