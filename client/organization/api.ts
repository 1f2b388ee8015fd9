// The organization's calls: departments, employees, the logins of the service (/saas/users) with their role
// choices and password resets, the company profile, the business settings and the business dictionary.
import { z } from 'zod'
import { api, read, type QueryRecord, type Read } from '@/core/api'

const path = (...parts: string[]) => parts.map((part) => encodeURIComponent(part)).join('/')

// ---- departments and employees -----------------------------------------------------------------------------------

export const department = z.object({
  id: z.string(),
  name: z.string(),
  parentId: z
    .string()
    .nullish()
    .transform((value) => value ?? ''),
  enabled: z.boolean(),
  sortOrder: z.number().optional(),
})
export type Department = Read<typeof department>

export const employee = z.object({
  id: z.string(),
  name: z.string(),
  displayName: z.string().default(''),
  username: z.string(),
  departmentId: z
    .string()
    .nullish()
    .transform((value) => value ?? ''),
  roles: z.array(z.string()).default([]),
  enabled: z.boolean(),
  avatar: z.string().default(''),
})
export type Employee = Read<typeof employee>

export interface DepartmentInput {
  name: string
  enabled: boolean
  parentId: string
}

export interface EmployeeInput {
  name: string
  displayName: string
  enabled: boolean
  departmentId: string
  username: string
  /** Empty on edit: the old password stays. */
  password: string
  roles: string[]
}

export const fetchDepartments = () =>
  api.get('/departments', { read: z.object({ items: read.entries(department) }) }).then((answer) => answer.items)
export const createDepartment = (body: DepartmentInput) => api.post('/departments', body)
export const updateDepartment = (id: string, body: DepartmentInput) => api.patch(`/departments/${path(id)}`, body)

export const fetchEmployees = () =>
  api.get('/employees', { read: z.object({ items: read.entries(employee) }) }).then((answer) => answer.items)
// Both carry a password: sent encrypted.
export const createEmployee = (body: EmployeeInput) => api.encryptedPost('/employees', body)
export const updateEmployee = (id: string, body: EmployeeInput) => api.encryptedPatch(`/employees/${path(id)}`, body)

// ---- tenant roles (names and choices; the role editor owns the rest of the answer) --------------------------------

const tenantRole = z.object({ id: z.string(), name: z.string(), enabled: z.boolean().default(true) })
export type TenantRole = Read<typeof tenantRole>

export const fetchTenantRoles = () =>
  api.get('/role-permissions', { read: z.object({ roles: read.entries(tenantRole) }) }).then((answer) => answer.roles)

// ---- logins of the service ---------------------------------------------------------------------------------------

export const LOGIN_KINDS = ['super_admin', 'platform_user', 'tenant_admin', 'employee'] as const
export type LoginKind = (typeof LOGIN_KINDS)[number]

const tenantLink = z.object({ tenantId: z.string(), roleId: z.string() })
export type TenantLink = Read<typeof tenantLink>

const user = z.object({
  id: z.string(),
  userKey: z.string().optional(),
  username: z.string(),
  displayName: z.string().default(''),
  avatar: z.string().default(''),
  role: z.enum(LOGIN_KINDS),
  roles: z.array(z.string()).default([]),
  roleNames: z.array(z.string()).default([]),
  tenantId: z.string().default(''),
  tenantName: z.string().default(''),
  tenantMembership: tenantLink.nullish(),
  tenantRoleName: z.string().optional(),
  enabled: z.boolean(),
  canEdit: z.boolean().default(false),
  canResetPassword: z.boolean().default(false),
  canManageMembership: z.boolean().default(false),
})
export type SaasUser = Read<typeof user>

const tenantOption = z.object({
  id: z.string(),
  name: z.string(),
  canCreateAdmin: z.boolean().default(false),
  canCreateEmployee: z.boolean().default(false),
  canAssignMembership: z.boolean().default(false),
})
export type TenantOption = Read<typeof tenantOption>

const userList = z.object({
  items: read.entries(user),
  tenantOptions: read.entries(tenantOption).default([]),
  canCreate: z.boolean().default(false),
})
export type UserList = Read<typeof userList>

const roleOption = z.object({
  id: z.string(),
  name: z.string(),
  enabled: z.boolean().default(true),
  canAssign: z.boolean().default(false),
})
export type RoleOption = Read<typeof roleOption>

export interface UserInput {
  username: string
  displayName: string
  password?: string
  enabled: boolean
  roles: string[]
  tenantMembership?: TenantLink | null
}
export interface NewUserInput extends UserInput {
  tenantId: string
  role: 'tenant_admin' | 'employee' | 'platform_user'
}

/** The path segment of a login: its `userKey` when it has one. */
export const userKeyOf = (login: { id: string; userKey?: string }) => login.userKey || login.id

export const fetchUsers = () => api.get('/saas/users', { read: userList })
export const fetchRoleOptions = (tenantId?: string) =>
  api
    .get('/saas/users/role-options', {
      query: { tenantId: tenantId || undefined },
      read: z.object({ items: read.entries(roleOption) }),
    })
    .then((answer) => answer.items)
export const createUser = (body: NewUserInput) => api.encryptedPost('/saas/users', body)
export const updateUser = (key: string, body: UserInput) => api.encryptedPatch(`/saas/users/${path(key)}`, body)
export const resetPassword = (key: string, password: string) =>
  api.encryptedPost(`/saas/users/${path(key)}/password`, { password })

// ---- company, business settings, dictionary ----------------------------------------------------------------------

const company = z.object({
  name: z.string(),
  shortName: z.string().default(''),
  contact: z.string().default(''),
  phone: z.string().default(''),
  address: z.string().default(''),
  intro: z.string().default(''),
  logo: z.string().default(''),
})
export type Company = Read<typeof company>

export const fetchCompany = () => api.get('/company', { read: company })
export const saveCompany = (body: Company) => api.put('/company', body, { read: company })

const accountSettings = z.object({ saleWaitReminderDays: z.number().int() })
export type AccountSettings = Read<typeof accountSettings>

export const fetchAccountSettings = () => api.get('/company/account-settings', { read: accountSettings })
export const saveAccountSettings = (body: AccountSettings) =>
  api.put('/company/account-settings', body, { read: accountSettings })

export const DICTIONARY_TYPES = [
  { type: 'recovery_channel', label: '收号渠道' },
  { type: 'distribution_tag', label: '分发标签' },
  { type: 'guarantee', label: '包赔配置' },
  { type: 'sales_type', label: '销售类型' },
  { type: 'account_tag', label: '账号标签' },
  { type: 'after_sale_reason', label: '售后原因' },
  { type: 'sale_cancel_reason', label: '取消出售原因' },
] as const
export type DictionaryType = (typeof DICTIONARY_TYPES)[number]['type']

const dictionaryItem = z.object({ id: z.string(), type: z.string(), label: z.string(), enabled: z.boolean() })
export type DictionaryItem = Read<typeof dictionaryItem>

export const fetchDictionaryItems = (query: QueryRecord) =>
  api.get('/dictionary-items', { query, read: read.page(dictionaryItem) })
export const createDictionaryItem = (body: DictionaryItem) => api.post('/dictionary-items', body)
export const updateDictionaryItem = (id: string, body: Omit<DictionaryItem, 'type'>) =>
  api.patch(`/dictionary-items/${path(id)}`, body)
export const deleteDictionaryItem = (id: string) => api.delete(`/dictionary-items/${path(id)}`)
