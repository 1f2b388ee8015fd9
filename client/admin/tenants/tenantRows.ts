// Which tenants the active list shows, and the rules of the tenant and confirmation forms that the client
// checks before asking the service.

export interface TenantRowFields {
  id: string
  name: string
  code: string
  enabled: boolean
  isSuperAdmin?: boolean
}

export type TenantStatus = 'enabled' | 'disabled'

export interface TenantRowFilter {
  keyword?: string
  status?: TenantStatus
  /** A tenant located from elsewhere (the global search): shown alone, whatever the filters say. */
  tenantId?: string
}

export function visibleTenants<T extends TenantRowFields>(tenants: readonly T[], filter: TenantRowFilter): T[] {
  const listed = tenants.filter((tenant) => !tenant.isSuperAdmin)
  if (filter.tenantId) return listed.filter((tenant) => tenant.id === filter.tenantId)
  const keyword = (filter.keyword ?? '').trim().toLowerCase()
  return listed.filter(
    (tenant) =>
      (!keyword || `${tenant.name} ${tenant.code}`.toLowerCase().includes(keyword)) &&
      (!filter.status || tenant.enabled === (filter.status === 'enabled')),
  )
}

export function tenantSummary(tenants: readonly TenantRowFields[]): { total: number; enabled: number } {
  const listed = tenants.filter((tenant) => !tenant.isSuperAdmin)
  return { total: listed.length, enabled: listed.filter((tenant) => tenant.enabled).length }
}

export const LOGIN_RULE_MESSAGE = '账号需为 4–32 位，字母开头，可含字母、数字和 . _ -'
const LOGIN_PATTERN = /^[A-Za-z][A-Za-z0-9._-]{3,31}$/

export function validLogin(login: string): boolean {
  return LOGIN_PATTERN.test(login)
}

/** The typed confirmation is compared after trimming, exactly: a name differing only in case does not match. */
export function confirmsName(typed: string, name: string): boolean {
  return typed.trim() === name
}
