// The identity record of the signed-in user in the current workspace, and the reader that checks an answer is one.
import { z } from 'zod'
import type { Reader } from '../api/read'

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

const text = z.string()
const textList = z.array(z.string())

const companyCard = z.object({
  name: text,
  shortName: text,
  logo: text,
  contact: text,
  phone: text,
  address: text,
  intro: text,
})

/** The reader of GET /auth/me; members it does not name are kept as they came. */
export const identityAnswer: Reader<Identity> = z
  .object({
    username: text,
    isAdmin: z.boolean(),
    // null reads as no roles; absence is a broken answer
    roles: textList.nullable().transform((roles) => roles ?? []),
    roleNames: textList.optional(),
    permissions: textList.optional(),
    tenantPermissions: textList.optional(),
    workspace: z.enum(['platform', 'tenant']).optional(),
    canSwitchWorkspace: z.boolean().optional(),
    hasWorkspaceChoice: z.boolean().optional(),
    mustChangeCredentials: z.boolean().optional(),
    isSuperAdmin: z.boolean().optional(),
    displayName: text.optional(),
    avatar: text.optional(),
    actorId: text.optional(),
    userId: text.optional(),
    userRole: text.optional(),
    tenantId: text.optional(),
    tenantName: text.optional(),
    tenantCode: text.optional(),
    company: companyCard.optional(),
  })
  .passthrough()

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

/** Who is asking, as one text: user, actor, workspace and tenant. Anything read for one seat is not another's. */
export function seatKey(
  identity: Pick<Identity, 'username' | 'userId' | 'actorId' | 'workspace' | 'tenantId'>,
): string {
  return JSON.stringify([
    identity.username,
    identity.userId ?? '',
    identity.actorId ?? '',
    identity.workspace ?? '',
    identity.tenantId ?? '',
  ])
}

/** The members whose change means another user or workspace: the menus of the old one must go at once. */
export function sameSeat(a: Identity, b: Identity): boolean {
  return seatKey(a) === seatKey(b)
}
