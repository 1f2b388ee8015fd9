// What the no-access page says, by who is signed in. Members are sent to whoever grants them roles; those who
// grant roles themselves are told what is missing instead, and only pointed at the platform where the platform
// is the one that can help.
import { workspaceKind, type Identity } from '@/core/session'

export interface NoAccessTexts {
  title: string
  text: string
}

export interface Contact {
  label: string
  value: string
}

export const NO_ACCESS_TEXTS = {
  platformMember: { title: '暂无平台功能权限', text: '当前平台账号尚未获得菜单权限，请联系超级管理员分配平台角色' },
  superAdmin: {
    title: '暂无可打开的平台页面',
    text: '超级管理员已拥有全部平台权限，但这里没有可打开的页面',
  },
  tenantMember: { title: '暂无功能访问权限', text: '当前账号尚未获得页面查看权限，请联系所属租户的管理员分配角色' },
  tenantAdmin: {
    title: '暂无可打开的租户页面',
    text: '本租户开通的功能中没有可打开的页面，如需开通更多功能请联系平台',
  },
  tenantBySuperAdmin: {
    title: '暂无可打开的租户页面',
    text: '本租户开通的功能中没有可打开的页面，可在平台后台为该租户开通功能',
  },
} as const satisfies Record<string, NoAccessTexts>

function withContacts(text: string, contacts: readonly Contact[]): string {
  if (contacts.length === 0) return text
  return `${text}（${contacts.map(({ label, value }) => `${label} ${value}`).join('，')}）`
}

export function noAccessTexts(identity: Identity, contacts: readonly Contact[] = []): NoAccessTexts {
  if (workspaceKind(identity) === 'platform') {
    return identity.isSuperAdmin ? NO_ACCESS_TEXTS.superAdmin : NO_ACCESS_TEXTS.platformMember
  }
  if (identity.isSuperAdmin) return NO_ACCESS_TEXTS.tenantBySuperAdmin
  if (identity.isAdmin) {
    const { title, text } = NO_ACCESS_TEXTS.tenantAdmin
    return { title, text: withContacts(text, contacts) }
  }
  return NO_ACCESS_TEXTS.tenantMember
}
