// Calls of the session layer.
import { z } from 'zod'
import { api, read } from '../api'
import { identityAnswer, IDENTITY_UNREADABLE, type Identity, type WorkspaceKind } from './identity'

export const DEFAULT_PLATFORM_NAME = '澄星号商工作台'

export interface PlatformProfile {
  name: string
  phone: string
  wechat: string
  email: string
  hours: string
  icp: string
  registrationOpen: boolean
}

export interface WorkspaceEntry {
  workspace: WorkspaceKind
  tenantId?: string
  tenantName?: string
  roleName?: string
  label?: string
  mode?: string
}

const workspaceEntry: z.ZodType<WorkspaceEntry, z.ZodTypeDef, unknown> = z.object({
  workspace: z.enum(['platform', 'tenant']),
  tenantId: z.string().optional(),
  tenantName: z.string().optional(),
  roleName: z.string().optional(),
  label: z.string().optional(),
  mode: z.string().optional(),
})
/** Entries of another kind are left out rather than trusted. */
const workspaceList = z.object({ items: read.entries(workspaceEntry) }).transform((answer) => answer.items)

const textOrEmpty = z.string().catch('')
/** The profile with every member filled in: a missing one is empty, a missing name the default one. */
export const platformProfileAnswer: z.ZodType<PlatformProfile, z.ZodTypeDef, unknown> = z.object({
  name: textOrEmpty.transform((name) => name || DEFAULT_PLATFORM_NAME),
  phone: textOrEmpty,
  wechat: textOrEmpty,
  email: textOrEmpty,
  hours: textOrEmpty,
  icp: textOrEmpty,
  registrationOpen: z.boolean().catch(false),
})

const quiet = { ignoreToast: true, suppressAuthExpired: true } as const
const readIdentity = { read: identityAnswer, unreadable: IDENTITY_UNREADABLE }

/** GET /auth/me for the start-up: quiet, because the navigation guard decides what a failure means. */
export function fetchIdentityQuietly(): Promise<Identity> {
  return api.get('/auth/me', { ...quiet, ...readIdentity })
}

/** GET /auth/me for a refresh; a failure (an unreadable answer too) is reported. */
export function fetchIdentity(): Promise<Identity> {
  return api.get('/auth/me', readIdentity)
}

export function fetchWorkspaces(options: { quiet?: boolean } = {}): Promise<WorkspaceEntry[]> {
  return api.get('/auth/workspaces', { ...(options.quiet ? quiet : {}), read: workspaceList })
}

export function enterWorkspace(tenantId: string): Promise<unknown> {
  return api.post('/auth/tenant', { tenantId })
}

export function logout(): Promise<unknown> {
  return api.post('/auth/logout')
}

export function fetchPlatformProfile(): Promise<PlatformProfile> {
  return api.get('/public/platform-profile', { ...quiet, read: platformProfileAnswer })
}
