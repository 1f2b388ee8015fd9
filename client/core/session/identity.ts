// The identity record of the signed-in user in the current workspace, and the check that a service answer is one.
import { invalidResponse } from '../api/errors'

export type WorkspaceKind = 'platform' | 'tenant'

export interface CompanyCard {
  name: string
  shortName: string
  logo: string
  contact: string
  phone: string
  address: string
  intro: string
}

export interface Identity {
  username: string
  isAdmin: boolean
  roles: string[]
  roleNames?: string[]
  permissions?: string[]
  tenantPermissions?: string[]
  workspace?: WorkspaceKind
  canSwitchWorkspace?: boolean
  hasWorkspaceChoice?: boolean
  mustChangeCredentials?: boolean
  isSuperAdmin?: boolean
  catalogLocked?: unknown
  displayName?: string
  avatar?: string
  actorId?: string
  userId?: string
  userRole?: string
  tenantId?: string
  tenantName?: string
  tenantCode?: string
  company?: CompanyCard
}

export const IDENTITY_UNREADABLE = '无法读取当前登录身份'

export function emptyIdentity(): Identity {
  return { username: '', isAdmin: false, roles: [] }
}

const COMPANY_MEMBERS = ['name', 'shortName', 'logo', 'contact', 'phone', 'address', 'intro'] as const
const FLAGS = ['canSwitchWorkspace', 'hasWorkspaceChoice', 'mustChangeCredentials', 'isSuperAdmin'] as const
const TEXTS = [
  'displayName',
  'avatar',
  'actorId',
  'userId',
  'userRole',
  'tenantId',
  'tenantName',
  'tenantCode',
] as const
const LISTS = ['roleNames', 'permissions', 'tenantPermissions'] as const

const isTextList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === 'string')

function shapeProblem(raw: Record<string, unknown>): boolean {
  if (typeof raw.username !== 'string' || typeof raw.isAdmin !== 'boolean') return true
  if (raw.roles !== null && !isTextList(raw.roles)) return true
  if (raw.workspace !== undefined && raw.workspace !== 'platform' && raw.workspace !== 'tenant') return true
  if (LISTS.some((key) => raw[key] !== undefined && !isTextList(raw[key]))) return true
  if (FLAGS.some((key) => raw[key] !== undefined && typeof raw[key] !== 'boolean')) return true
  if (TEXTS.some((key) => raw[key] !== undefined && typeof raw[key] !== 'string')) return true
  if (raw.company !== undefined) {
    const company = raw.company as Record<string, unknown> | null
    if (!company || typeof company !== 'object' || Array.isArray(company)) return true
    if (COMPANY_MEMBERS.some((key) => typeof company[key] !== 'string')) return true
  }
  return false
}

/** Accepts a GET /auth/me answer or fails with INVALID_RESPONSE "无法读取当前登录身份". */
export function readIdentity(answer: unknown): Identity {
  if (!answer || typeof answer !== 'object' || Array.isArray(answer)) throw invalidResponse(IDENTITY_UNREADABLE)
  const raw = answer as Record<string, unknown>
  if (shapeProblem(raw)) throw invalidResponse(IDENTITY_UNREADABLE)
  return { ...(raw as unknown as Identity), roles: (raw.roles as string[] | null) ?? [] }
}

export function workspaceKind(identity: Identity): WorkspaceKind {
  if (identity.workspace) return identity.workspace
  return identity.isSuperAdmin ? 'platform' : 'tenant'
}

export function isSignedIn(identity: Identity): boolean {
  return identity.username !== ''
}

/** Caption under the user's name in the user menu. */
export function roleCaption(identity: Identity): string {
  if (identity.isSuperAdmin) return '超级管理员'
  const names = (identity.roleNames ?? []).filter((name) => name !== '')
  if (names.length > 0) return names.join('、')
  if (workspaceKind(identity) === 'platform') return '用户'
  return identity.isAdmin ? '管理员' : '普通用户'
}

/** The members whose change means another user or workspace: the menus of the old one must go at once. */
export function sameSeat(a: Identity, b: Identity): boolean {
  return (
    a.username === b.username && a.actorId === b.actorId && a.tenantId === b.tenantId && a.workspace === b.workspace
  )
}
