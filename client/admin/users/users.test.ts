import { describe, expect, it } from 'vitest'
import { effectScope, nextTick, reactive } from 'vue'
import type { SaasUser, TenantOption } from '@/organization/api'
import {
  NONE,
  displayRoleNames,
  filterUsers,
  isTenantAdministrator,
  roleContext,
  rowActions,
  tenantCaption,
  tenantChoices,
  userBody,
  watchDialogFields,
  type DialogValues,
} from './users'

const user = (over: Partial<SaasUser>): SaasUser => ({
  id: 'u1',
  username: 'li',
  displayName: '李四',
  avatar: '',
  role: 'employee',
  roles: [],
  roleNames: [],
  tenantId: '',
  tenantName: '',
  enabled: true,
  canEdit: false,
  canResetPassword: false,
  canManageMembership: false,
  ...over,
})
const tenant = (id: string, over: Partial<TenantOption> = {}): TenantOption => ({
  id,
  name: `租户${id}`,
  canCreateAdmin: true,
  canCreateEmployee: true,
  canAssignMembership: true,
  ...over,
})
const options = [{ id: 'ops', name: '运营', enabled: true, canAssign: true }]

describe('a row of the user list', () => {
  it.each([
    [user({ roleNames: ['库管'] }), ['库管']],
    [user({ role: 'super_admin' }), ['超级管理员']],
    [user({ role: 'tenant_admin' }), ['管理员']],
    [user({ role: 'platform_user', roles: ['ops', 'gone'] }), ['运营', '未知角色']],
    [user({ role: 'platform_user' }), ['未分配角色']],
  ])('shows the role names %#', (row, names) => {
    expect(displayRoleNames(row, options)).toEqual(names)
  })

  it.each([
    [user({ role: 'super_admin', canEdit: true }), true, ['personal']],
    [user({ role: 'super_admin', canResetPassword: true }), true, ['reset']],
    [user({ canEdit: true, canResetPassword: true }), true, ['edit', 'reset']],
    [user({ canEdit: true }), false, ['readonly']],
  ])('offers actions %#', (row, mayManage, actions) => {
    expect(rowActions(row, mayManage)).toEqual(actions)
  })

  it('belongs to its membership tenant, else its own tenant, else none', () => {
    const rows = [
      user({ id: 'a', tenantId: 't1', tenantName: '租户t1' }),
      user({ id: 'b', role: 'platform_user', tenantMembership: { tenantId: 't2', roleId: 'x' } }),
      user({ id: 'c', role: 'platform_user' }),
    ]
    expect(filterUsers(rows, { tenant: 't2' }, options).map((u) => u.id)).toEqual(['b'])
    expect(filterUsers(rows, { tenant: NONE }, options).map((u) => u.id)).toEqual(['c'])
    expect(rows.map((row) => tenantCaption(row, [tenant('t2')]))).toEqual(['租户t1', '租户t2', '无所属租户'])
  })
})

const blank = (over: Partial<DialogValues> = {}): DialogValues => ({
  username: ' wang ',
  displayName: ' 王五 ',
  tenantId: NONE,
  withPlatform: false,
  isAdmin: false,
  roleId: '',
  membershipRoleId: '',
  password: '',
  enabled: true,
  ...over,
})

/** The dialog's fields while creating, with its reactions running. */
function creatingDialog(tenants: TenantOption[]) {
  const fields = reactive(blank())
  effectScope().run(() => watchDialogFields(null, fields, () => tenants))
  return fields
}

describe('creating a login in the user dialog', () => {
  it('brings back the role chosen for a tenant when the login returns to it', async () => {
    const fields = creatingDialog([tenant('A'), tenant('B')])
    fields.roleId = 'platform-role'
    fields.tenantId = 'A'
    await nextTick()
    expect(fields.roleId).toBe('')
    fields.roleId = 'a-clerk'
    fields.tenantId = 'B'
    await nextTick()
    expect(fields.roleId).toBe('')
    fields.tenantId = 'A'
    await nextTick()
    expect(fields.roleId).toBe('a-clerk')
    fields.tenantId = NONE
    await nextTick()
    expect(fields.roleId).toBe('platform-role')
  })

  it('makes the login an administrator, without roles, for a tenant that cannot have employees', async () => {
    const fields = creatingDialog([tenant('A'), tenant('P', { canCreateEmployee: false })])
    fields.tenantId = 'A'
    await nextTick()
    fields.roleId = 'a-clerk'
    fields.tenantId = 'P'
    await nextTick()
    expect(fields.isAdmin).toBe(true)
    expect(fields.roleId).toBe('')
    expect(isTenantAdministrator(null, fields)).toBe(true)
    expect(roleContext(null, fields)).toBeNull()
  })

  it('prefills the tenant role when a tenant login also becomes a platform account', async () => {
    const fields = creatingDialog([tenant('A')])
    fields.tenantId = 'A'
    await nextTick()
    fields.roleId = 'a-clerk'
    fields.withPlatform = true
    await nextTick()
    expect(fields.membershipRoleId).toBe('a-clerk')
    expect(fields.roleId).toBe('')
  })

  it('prefills "管理员" as the tenant role of an administrator that also becomes a platform account', async () => {
    const fields = creatingDialog([tenant('A')])
    fields.tenantId = 'A'
    await nextTick()
    fields.isAdmin = true
    await nextTick()
    fields.withPlatform = true
    await nextTick()
    expect(fields.membershipRoleId).toBe('tenant_admin')
  })

  it('offers only tenants that allow something, or the current one', () => {
    const tenants = [
      tenant('A'),
      tenant('Z', { canCreateAdmin: false, canCreateEmployee: false, canAssignMembership: false }),
    ]
    expect(tenantChoices(tenants, null, '').map((t) => t.id)).toEqual(['A'])
    expect(tenantChoices(tenants, null, 'Z').map((t) => t.id)).toEqual(['A', 'Z'])
    expect(tenantChoices(tenants, user({ role: 'employee', tenantId: 'Z' }), 'Z').map((t) => t.id)).toEqual(['Z'])
  })
})

describe('what the user dialog sends', () => {
  it.each([
    [
      'a tenant employee',
      null,
      blank({ tenantId: 'A', roleId: 'clerk', password: 'Secret-1' }),
      true,
      {
        username: 'wang',
        displayName: '王五',
        enabled: true,
        roles: ['clerk'],
        password: 'Secret-1',
        tenantId: 'A',
        role: 'employee',
      },
    ],
    [
      'a tenant administrator',
      null,
      blank({ tenantId: 'A', isAdmin: true, roleId: 'clerk' }),
      true,
      { username: 'wang', displayName: '王五', enabled: true, roles: [], tenantId: 'A', role: 'tenant_admin' },
    ],
    [
      'a platform account linked to a tenant',
      null,
      blank({ tenantId: 'A', withPlatform: true, roleId: 'ops', membershipRoleId: 'tenant_admin' }),
      true,
      {
        username: 'wang',
        displayName: '王五',
        enabled: true,
        roles: ['ops'],
        tenantId: '',
        role: 'platform_user',
        tenantMembership: { roleId: 'tenant_admin', tenantId: 'A' },
      },
    ],
    [
      'a platform account without membership rights',
      null,
      blank({ roleId: 'ops' }),
      false,
      { username: 'wang', displayName: '王五', enabled: true, roles: ['ops'], tenantId: '', role: 'platform_user' },
    ],
    [
      'an edited platform account unlinked',
      user({ role: 'platform_user' }),
      blank({ roleId: 'ops' }),
      true,
      { username: 'wang', displayName: '王五', enabled: true, roles: ['ops'], tenantMembership: null },
    ],
    [
      'an edited employee, password kept',
      user({ role: 'employee', tenantId: 'A' }),
      blank({ tenantId: 'A', roleId: 'clerk' }),
      true,
      { username: 'wang', displayName: '王五', enabled: true, roles: ['clerk'] },
    ],
  ])('%s', (_name, editing, values, manageable, body) => {
    expect(userBody(editing, values, manageable)).toEqual(body)
  })
})
