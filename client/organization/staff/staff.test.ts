import { describe, expect, it } from 'vitest'
import type { Employee, SaasUser } from '../api'
import { employeeRows, filterStaff, otherLoginRows, roleNameChoices } from './rows'
import { countRows, parentChoices, rowsIn, subtreeOf, treeOrder, type TreeDepartment } from './tree'

const d = (id: string, parentId = '', sortOrder?: number, enabled = true): TreeDepartment => ({
  id,
  name: id.toUpperCase(),
  parentId,
  enabled,
  sortOrder,
})

// hq > (sales > team, store); ops at the top; x and y point at each other; lost hangs under a missing parent.
const departments = [
  d('sales', 'hq', 2),
  d('hq', '', 0),
  d('team', 'sales'),
  d('store', 'hq', 1, false),
  d('ops', '', 0),
  d('x', 'y'),
  d('y', 'x'),
  d('lost', 'gone'),
]

describe('the department tree', () => {
  it('lists depth first by sort order then id, the unreachable ones after at the top level', () => {
    expect(treeOrder(departments).map((line) => `${'-'.repeat(line.depth)}${line.department.id}`)).toEqual([
      'hq',
      '-store',
      '-sales',
      '--team',
      'ops',
      'lost',
      'x',
      '-y',
    ])
  })

  it('takes a department with everything below it as its subtree', () => {
    expect([...subtreeOf(departments, 'hq')].sort()).toEqual(['hq', 'sales', 'store', 'team'])
    expect([...subtreeOf(departments, 'x')].sort()).toEqual(['x', 'y'])
  })

  it.each([
    ['hq', ['ops', 'lost', 'x', 'y']],
    ['sales', ['hq', 'ops', 'lost', 'x', 'y']],
    [undefined, ['hq', 'sales', 'team', 'ops', 'lost', 'x', 'y']],
  ])('offers as parents of %s only enabled departments outside its subtree', (editing, expected) => {
    expect(parentChoices(departments, editing).map((line) => line.department.id)).toEqual(expected)
  })

  it('counts the people of a whole subtree, and those without a department', () => {
    const rows = [{ departmentId: 'team' }, { departmentId: 'store' }, { departmentId: '' }, { departmentId: 'ops' }]
    const counts = countRows(rows, departments)
    expect(counts.all).toBe(4)
    expect(counts.unassigned).toBe(1)
    expect(counts.byDepartment.get('hq')).toBe(2)
    expect(counts.byDepartment.get('sales')).toBe(1)
    expect(counts.byDepartment.get('x')).toBe(0)
    expect(rowsIn(rows, departments, { kind: 'department', id: 'hq' })).toEqual([rows[0], rows[1]])
    expect(rowsIn(rows, departments, { kind: 'unassigned' })).toEqual([rows[2]])
    expect(rowsIn(rows, departments, { kind: 'all' })).toHaveLength(4)
  })
})

const employee = (over: Partial<Employee>): Employee => ({
  id: 'e1',
  name: '王小明',
  displayName: '',
  username: 'xiaoming',
  departmentId: '',
  roles: [],
  enabled: true,
  avatar: '',
  ...over,
})
const login = (over: Partial<SaasUser>): SaasUser => ({
  id: 'l1',
  username: 'boss',
  displayName: '老板',
  avatar: '',
  role: 'tenant_admin',
  roles: [],
  roleNames: [],
  tenantId: 't1',
  tenantName: '甲公司',
  enabled: true,
  canEdit: false,
  canResetPassword: false,
  canManageMembership: false,
  ...over,
})

describe('the rows of the staff page', () => {
  const roles = new Map([['sales', '销售']])
  const rows = [
    ...employeeRows(
      [
        employee({ id: 'e1', roles: ['sales', 'gone'] }),
        employee({ id: 'e2', name: 'li', displayName: '李雷', username: 'LiLei', enabled: false }),
      ],
      roles,
    ),
    ...otherLoginRows([
      login({ id: 'a1' }),
      login({ id: 'p1', role: 'platform_user', username: 'ops', displayName: '', roleNames: [] }),
      login({ id: 'p2', role: 'platform_user', username: 'ops2', roleNames: ['运营'] }),
      login({ id: 'e9', role: 'employee' }),
    ]),
  ]

  it('names roles through the tenant roles, and shows other logins read-only with their note', () => {
    expect(rows.map((row) => [row.name, row.roleNames.join('、'), row.note ?? ''])).toEqual([
      ['王小明', '销售、gone', ''],
      ['李雷', '', ''],
      ['老板', '管理员', '管理员账号由超级管理员维护'],
      ['ops', '平台成员', '平台账号，只读'],
      ['老板', '运营', '平台账号，只读'],
    ])
  })

  it.each([
    [{ keyword: ' lilei ' }, ['e2']],
    [{ keyword: '小明' }, ['e1']],
    [{ status: 'disabled' as const }, ['e2']],
    [{ role: '管理员' }, ['a1']],
    [{ keyword: 'ops', role: '运营' }, ['p2']],
  ])('filters by %o', (filters, ids) => {
    expect(filterStaff(rows, filters).map((row) => row.id)).toEqual(ids)
  })

  it('offers every role name once in Chinese (pinyin) order', () => {
    expect(roleNameChoices(rows)).toEqual(['管理员', '平台成员', '销售', '运营', 'gone'])
  })
})
