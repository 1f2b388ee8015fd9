// What the workspace choice page offers, and what entering an entry asks of the service.
import type { WorkspaceEntry } from '@/core/session'

/** Entries the user may enter now: a tenant under maintenance is not offered. */
export const usableWorkspaces = (entries: readonly WorkspaceEntry[]): WorkspaceEntry[] =>
  entries.filter((entry) => entry.mode !== 'maintenance')

/**
 * The `tenantId` to switch to, or null when no switch is needed: a login without the platform workspace has
 * only its tenant, and its session is already there.
 */
export function switchTarget(entries: readonly WorkspaceEntry[], entry: WorkspaceEntry): string | null {
  if (!entries.some((candidate) => candidate.workspace === 'platform')) return null
  return entry.workspace === 'platform' ? '' : (entry.tenantId ?? '')
}

export interface WorkspaceCard {
  heading: string
  tenantName: string
  role: string
  action: string
}

export function workspaceCard(entry: WorkspaceEntry): WorkspaceCard {
  const platform = entry.workspace === 'platform'
  return {
    heading: platform ? '平台后台' : '租户工作台',
    tenantName: entry.tenantName ?? '',
    role: entry.roleName || entry.label || '',
    action: platform ? '进入平台后台' : '进入租户工作台',
  }
}
