// The rows of the staff page: one per employee, and for a tenant administrator one read-only row per other login
// of the tenant; the page's filters over them.
import type { Employee, SaasUser } from '../api'

export interface StaffRow {
  key: string
  id: string
  name: string
  username: string
  avatar: string
  departmentId: string
  roleNames: string[]
  enabled: boolean
  /** Set on the rows of other logins, which the page only shows. */
  note?: string
  employee?: Employee
}

/** Role ids turned into names through the tenant's roles; an id without a role shows as itself. */
export function employeeRows(employees: readonly Employee[], roleNames: ReadonlyMap<string, string>): StaffRow[] {
  return employees.map((e) => ({
    key: `employee:${e.id}`,
    id: e.id,
    name: e.displayName || e.name,
    username: e.username,
    avatar: e.avatar,
    departmentId: e.departmentId,
    roleNames: e.roles.map((id) => roleNames.get(id) ?? id),
    enabled: e.enabled,
    employee: e,
  }))
}

export function otherLoginRows(users: readonly SaasUser[]): StaffRow[] {
  return users
    .filter((u) => u.role !== 'employee')
    .map((u) => ({
      key: `login:${u.id}`,
      id: u.id,
      name: u.displayName || u.username,
      username: u.username,
      avatar: u.avatar,
      departmentId: '',
      roleNames: u.roleNames.length > 0 ? u.roleNames : [u.role === 'tenant_admin' ? '管理员' : '平台成员'],
      enabled: u.enabled,
      note: u.role === 'tenant_admin' ? '管理员账号由超级管理员维护' : '平台账号，只读',
    }))
}

export interface StaffFilters {
  keyword?: string
  status?: 'enabled' | 'disabled'
  role?: string
}

export function filterStaff(rows: readonly StaffRow[], filters: StaffFilters): StaffRow[] {
  const keyword = (filters.keyword ?? '').trim().toLowerCase()
  return rows.filter(
    (row) =>
      (!keyword || row.name.toLowerCase().includes(keyword) || row.username.toLowerCase().includes(keyword)) &&
      (!filters.status || row.enabled === (filters.status === 'enabled')) &&
      (!filters.role || row.roleNames.includes(filters.role)),
  )
}

const chinese = new Intl.Collator('zh-Hans-CN', { numeric: true })

/** Every role name of the rows once, in Chinese order. */
export function roleNameChoices(rows: readonly StaffRow[]): string[] {
  return [...new Set(rows.flatMap((row) => row.roleNames))].sort(chinese.compare)
}
