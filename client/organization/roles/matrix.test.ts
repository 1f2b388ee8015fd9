import { describe, expect, it } from 'vitest'
import {
  catalogKeys,
  grantableKeys,
  matrixGroups,
  nextPolicy,
  platformDependencies,
  platformModules,
  scopeCatalog,
  setDisabled,
  setState,
  tenantDependencies,
  toggleSet,
  type CatalogModule,
  type MatrixItem,
} from './matrix'

const modules: CatalogModule[] = [
  {
    title: '账号库存',
    pages: [
      { id: 'accounts', title: '账号管理', items: [{ id: 'account.view', label: '查看账号' }] },
      {
        id: 'sales',
        title: '销售单',
        groupId: 'orders',
        groupTitle: '订单',
        items: [{ id: 'account.sell', label: '售出' }],
      },
      { id: 'problems', title: '问题号', items: [{ id: 'account.void', label: '作废' }] },
    ],
  },
  {
    title: '组织管理',
    pages: [
      { id: 'recovery', title: '回收单', groupId: 'orders', items: [{ id: 'account.recovery-view', label: '查看' }] },
      { id: 'users', title: '用户管理', items: [{ id: 'users.manage', label: '管理用户' }] },
      { id: 'roles', title: '角色管理', items: [{ id: 'roles.manage', label: '管理角色' }] },
    ],
  },
]

const item = (id: string, disabled = false): MatrixItem => ({ id, label: id, disabled })

describe('matrix groups', () => {
  it('gathers pages by groupId, else by module, in the order of their first page', () => {
    const groups = matrixGroups(modules)
    expect(groups.map((g) => [g.title, g.pages.map((p) => p.id)])).toEqual([
      ['账号库存', ['accounts', 'problems']],
      ['订单', ['sales', 'recovery']],
      ['组织管理', ['users', 'roles']],
    ])
  })

  it('leaves the administrator abilities and the pages and modules left empty out of scope editors', () => {
    const scope = scopeCatalog(modules)
    expect([...catalogKeys(scope)]).toEqual(['account.view', 'account.sell', 'account.void', 'account.recovery-view'])
    expect(scope[1].pages.map((p) => p.id)).toEqual(['recovery'])
  })

  it('treats the platform pages as one module whose super-only and disabled items cannot be granted', () => {
    const platform = platformModules([
      {
        id: 'tenants',
        title: '租户管理',
        items: [
          { id: 'platform.tenants.view', label: '查看' },
          { id: 'platform.tenants.delete', label: '删除', superOnly: true },
        ],
      },
      { id: 'logs', title: '日志', disabled: true, items: [{ id: 'platform.slow-sql.view', label: '查看' }] },
    ])
    expect(platform.map((m) => m.title)).toEqual(['平台功能'])
    expect([...grantableKeys(platform)]).toEqual(['platform.tenants.view'])
  })
})

describe('set checkboxes', () => {
  it.each([
    ['all enabled items held', [item('a'), item('b')], ['a', 'b'], 'checked'],
    ['some held', [item('a'), item('b')], ['a'], 'indeterminate'],
    ['none held', [item('a'), item('b')], [], 'unchecked'],
    ['a disabled item does not count while an enabled one exists', [item('a'), item('b', true)], ['a'], 'checked'],
    ['only disabled items: they are counted instead', [item('a', true), item('b', true)], ['a', 'b'], 'checked'],
    ['only disabled items, one held', [item('a', true), item('b', true)], ['b'], 'indeterminate'],
  ] as const)('%s', (_, items, selected, state) => {
    expect(setState(items, new Set(selected))).toBe(state)
  })

  it('disables a set without enabled items, and every set of a disabled matrix', () => {
    expect(setDisabled([item('a', true)], false)).toBe(true)
    expect(setDisabled([item('a', true), item('b')], false)).toBe(false)
    expect(setDisabled([item('b')], true)).toBe(true)
  })

  it('toggles only the enabled items of a set', () => {
    const items = [item('a'), item('b', true), item('c')]
    expect(toggleSet(['b'], items, false)).toEqual(['b'])
    expect(new Set(toggleSet([], items, true))).toEqual(new Set(['a', 'c']))
  })
})

describe('dependency rules', () => {
  it.each([
    ['checking the dashboard brings the account list', ['dashboard.view'], true, ['dashboard.view', 'account.view']],
    ['unchecking the account list takes the dashboard', ['dashboard.view'], false, []],
    ['the account list alone stays alone', ['account.view'], true, ['account.view']],
  ] as const)('%s', (_, selection, checked, expected) => {
    expect(new Set(tenantDependencies(selection, checked))).toEqual(new Set(expected))
  })

  it('adds a platform view key only when it can be granted', () => {
    const grantable = new Set(['platform.tenants.view', 'platform.tenants.manage', 'platform.users.manage'])
    expect(new Set(platformDependencies(['platform.tenants.manage'], grantable))).toEqual(
      new Set(['platform.tenants.manage', 'platform.tenants.view']),
    )
    expect(platformDependencies(['platform.users.manage'], grantable)).toEqual(['platform.users.manage'])
    expect(new Set(platformDependencies(['platform.tenant.enter'], grantable))).toEqual(
      new Set(['platform.tenant.enter', 'platform.tenants.view']),
    )
  })

  it('keeps the keys of a role the catalogue does not list', () => {
    const catalog = catalogKeys(modules)
    expect(new Set(nextPolicy(['legacy.key', 'account.view', 'account.void'], ['account.sell'], catalog))).toEqual(
      new Set(['legacy.key', 'account.sell']),
    )
  })
})
