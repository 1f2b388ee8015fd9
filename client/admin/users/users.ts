// The platform's user management without the components: what a row shows, how the list filters, and the rules
// of the user dialog (which kind of login is being edited, which role choices it needs, what it sends).
import { watch } from 'vue'
import type { NewUserInput, RoleOption, SaasUser, TenantOption, UserInput } from '@/organization/api'

export const TENANT_ADMIN = 'tenant_admin'
/** The value of select entries that stand for "none" (a select cannot carry an empty value). */
export const NONE = '__none__'

// ---- rows -------------------------------------------------------------------------------------------------------

/** The role names a row shows. */
export function displayRoleNames(user: SaasUser, roleOptions: readonly RoleOption[]): string[] {
  if (user.roleNames.length > 0) return user.roleNames
  if (user.role === 'super_admin') return ['超级管理员']
  if (user.role === 'tenant_admin') return ['管理员']
  if (user.roles.length === 0) return ['未分配角色']
  return user.roles.map((id) => roleOptions.find((option) => option.id === id)?.name ?? '未知角色')
}

/** The tenant a row belongs to for the filter: its membership's, else its own, else none (""). */
export const rowTenant = (user: SaasUser) => user.tenantMembership?.tenantId || user.tenantId || ''

export function tenantCaption(user: SaasUser, tenants: readonly TenantOption[]): string {
  if (user.tenantName) return user.tenantName
  const linked = user.tenantMembership?.tenantId
  const name = linked ? tenants.find((t) => t.id === linked)?.name : undefined
  return name || '无所属租户'
}

export interface UserFilters {
  keyword?: string
  tenant?: string
  role?: string
  status?: 'enabled' | 'disabled'
}

export function filterUsers(
  users: readonly SaasUser[],
  filters: UserFilters,
  roleOptions: readonly RoleOption[],
): SaasUser[] {
  const keyword = (filters.keyword ?? '').trim().toLowerCase()
  return users.filter(
    (u) =>
      (!keyword || u.username.toLowerCase().includes(keyword) || u.displayName.toLowerCase().includes(keyword)) &&
      (!filters.tenant || rowTenant(u) === (filters.tenant === NONE ? '' : filters.tenant)) &&
      (!filters.role || displayRoleNames(u, roleOptions).includes(filters.role)) &&
      (!filters.status || u.enabled === (filters.status === 'enabled')),
  )
}

export type RowAction = 'edit' | 'reset' | 'personal' | 'readonly'

/** The actions of a row: "编辑" and "重置密码" where allowed, else the text in their place. */
export function rowActions(user: SaasUser, mayManage: boolean): RowAction[] {
  const actions: RowAction[] = []
  if (mayManage && user.canEdit && user.role !== 'super_admin') actions.push('edit')
  if (user.canResetPassword) actions.push('reset')
  if (actions.length === 0) actions.push(user.role === 'super_admin' ? 'personal' : 'readonly')
  return actions
}

// ---- the dialog -------------------------------------------------------------------------------------------------

export interface DialogValues {
  username: string
  displayName: string
  /** NONE for no tenant. */
  tenantId: string
  /** "同时启用平台身份" (creating with a tenant). */
  withPlatform: boolean
  /** "设为管理员" (creating a tenant login). */
  isAdmin: boolean
  /** The one role chosen; "" for none. */
  roleId: string
  /** The tenant role of a platform account's tenant identity; "" for none. */
  membershipRoleId: string
  password: string
  enabled: boolean
}

export const tenantOf = (values: Pick<DialogValues, 'tenantId'>) => (values.tenantId === NONE ? '' : values.tenantId)

/** A platform account: editing a platform login, or creating without a tenant or with "同时启用平台身份". */
export function isPlatformAccount(editing: SaasUser | null, values: Pick<DialogValues, 'tenantId' | 'withPlatform'>) {
  if (editing) return editing.role === 'platform_user'
  return !tenantOf(values) || values.withPlatform
}

/** A tenant login that is (or becomes) an administrator: it takes no roles. */
export function isTenantAdministrator(editing: SaasUser | null, values: DialogValues) {
  if (isPlatformAccount(editing, values)) return false
  return editing ? editing.role === 'tenant_admin' : values.isAdmin
}

/** Which role list the role select needs: the platform's, a tenant's, or none (a tenant administrator). */
export function roleContext(editing: SaasUser | null, values: DialogValues): string | null {
  if (isTenantAdministrator(editing, values)) return null
  if (isPlatformAccount(editing, values)) return 'platform'
  const tenant = editing ? editing.tenantId : tenantOf(values)
  return tenant ? `tenant:${tenant}` : null
}

/** The tenant id a role context reads its roles of ("" for the platform). */
export const contextTenant = (context: string) => (context.startsWith('tenant:') ? context.slice(7) : '')

/**
 * The roles chosen per context while creating: leaving a context remembers its choice, entering one brings back
 * what was chosen there before (nothing the first time).
 */
export function createRoleMemory() {
  const remembered = new Map<string, string>()
  return {
    move(from: string | null, to: string | null, chosen: string): string {
      if (from) remembered.set(from, chosen)
      return to ? (remembered.get(to) ?? '') : ''
    },
  }
}

/**
 * The dialog's reactions to its own fields while creating: each role context keeps its own choice of role; a
 * platform account that gains a tenant gets its tenant role prefilled ("管理员" for a login marked administrator,
 * else the role chosen for that tenant); a new tenant clears the tenant role and, for a tenant login, makes it an
 * administrator exactly when the tenant cannot have employees; marking or unmarking the administrator clears the
 * role. `fields` is the form's reactive values.
 */
export function watchDialogFields(
  editing: SaasUser | null,
  fields: DialogValues,
  tenants: () => readonly TenantOption[],
) {
  if (editing) return
  const memory = createRoleMemory()
  watch(
    () => roleContext(null, fields),
    (to, from) => {
      const chosen = fields.roleId
      fields.roleId = memory.move(from, to, chosen)
      if (isPlatformAccount(null, fields) && tenantOf(fields) && !fields.membershipRoleId)
        fields.membershipRoleId = fields.isAdmin ? TENANT_ADMIN : from?.startsWith('tenant:') ? chosen : ''
    },
  )
  watch(
    () => fields.tenantId,
    () => {
      fields.membershipRoleId = ''
      const option = tenants().find((t) => t.id === tenantOf(fields))
      if (!isPlatformAccount(null, fields) && option) fields.isAdmin = !option.canCreateEmployee
    },
  )
  watch(
    () => fields.isAdmin,
    () => (fields.roleId = ''),
  )
}

/** The tenants the tenant select offers. */
export function tenantChoices(
  tenants: readonly TenantOption[],
  editing: SaasUser | null,
  current: string,
): TenantOption[] {
  return tenants.filter((t) => {
    if (t.id === current) return true
    if (editing) return editing.role === 'platform_user' && t.canAssignMembership
    return t.canCreateAdmin || t.canCreateEmployee || t.canAssignMembership
  })
}

/** What the dialog sends: the whole form when creating, without `role` and `tenantId` when editing. */
export function userBody(
  editing: SaasUser | null,
  values: DialogValues,
  membershipManageable: boolean,
): NewUserInput | UserInput {
  const platform = isPlatformAccount(editing, values)
  const tenantAdministrator = isTenantAdministrator(editing, values)
  const tenant = tenantOf(values)
  const body: UserInput = {
    username: values.username.trim(),
    displayName: values.displayName.trim(),
    enabled: values.enabled,
    roles: tenantAdministrator || !values.roleId ? [] : [values.roleId],
  }
  if (values.password) body.password = values.password
  if (platform && membershipManageable)
    body.tenantMembership = tenant ? { roleId: values.membershipRoleId, tenantId: tenant } : null
  if (editing) return body
  return {
    ...body,
    tenantId: platform ? '' : tenant,
    role: platform ? 'platform_user' : tenantAdministrator ? 'tenant_admin' : 'employee',
  }
}
