import { describe, expect, it } from 'vitest'
import { fullRegistry } from '../testing/workbench'
import type { Identity } from '../session/identity'
import {
  homePath,
  hubEntries,
  menuTree,
  normalisePath,
  pathAllowed,
  safeRedirect,
  visibleMenuList,
  visibleTree,
  type MenuState,
} from './access'
import type { PageRegistry } from './registry'

const registry = fullRegistry()
const tenant = (permissions: string[], extra: Partial<Identity> = {}): Identity => ({
  username: 'u',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  permissions,
  ...extra,
})
const platform = (permissions: string[], extra: Partial<Identity> = {}): Identity => ({
  username: 'op',
  isAdmin: false,
  roles: [],
  workspace: 'platform',
  permissions,
  ...extra,
})
const superAdmin = platform([], { isSuperAdmin: true })

const built = (identity: Identity, pages: PageRegistry = registry): MenuState => ({
  ready: true,
  visible: visibleMenuList(identity, pages),
})
const paths = (identity: Identity, pages: PageRegistry = registry) =>
  built(identity, pages)
    .visible.filter((node) => node.type === 'item')
    .map((node) => node.path)

describe('visible menus', () => {
  it('a tenant administrator sees every tenant menu page in definition order', () => {
    expect(paths(tenant([], { permissions: undefined, isAdmin: true }))).toEqual([
      '/workbench',
      '/accounts',
      '/tasks',
      '/auto-pricing',
      '/stores',
      '/selection/entries',
      '/selection/stats',
      '/statistics/report',
    ])
  })

  it('a super administrator sees every platform page, with the groups, tabs and submenus that hold them', () => {
    const list = built(superAdmin).visible
    expect(list.map((node) => node.id)).toContain('platform.ops-group')
    expect(list.filter((node) => node.type === 'item')).toHaveLength(14)
  })

  it('a page key without a page is left out, and so is a parent left without items', () => {
    const pages = fullRegistry(['selection-entries', 'selection-stats', 'accounts'])
    const visible = built(tenant([], { permissions: undefined, isAdmin: true }), pages).visible
    expect(visible.map((node) => node.id)).not.toContain('tenant.selection')
    expect(visible.map((node) => node.path)).not.toContain('/accounts')
  })

  it('a platform user sees only the items whose platform permission is held, with their ancestors', () => {
    const visible = built(platform(['platform.slow-sql.view'])).visible
    expect(visible.map((node) => node.id)).toEqual([
      'platform.system-management',
      'platform.ops-group',
      'platform.slow-sql',
    ])
  })

  it('the tree sorts by sort, nests submenus and gives a tabs node the path of its first tab', () => {
    const tree = menuTree(built(superAdmin).visible)
    expect(tree.map((node) => node.id)).toEqual([
      'platform.tenant-group',
      'platform.business-management',
      'platform.system-management',
    ])
    const catalog = tree[1]
    expect(catalog.children.map((node) => node.id)).toEqual(['platform.game-catalog', 'platform.platforms'])
    expect(catalog.children[0]).toMatchObject({ type: 'tabs', path: '/games' })
    expect(catalog.children[0].children.map((tab) => tab.path)).toEqual(['/games', '/game-servers'])
    expect(tree[2].children[0].children.map((node) => node.path)).toHaveLength(8)
  })

  it('the visible tree drops what cannot be visited and groups left empty', () => {
    const tree = menuTree(built(superAdmin).visible)
    const only = (allowed: string[]) => (path: string) => allowed.includes(path)
    const pruned = visibleTree(tree, only(['/game-servers', '/logs/slow-sql']))
    expect(pruned.map((node) => node.id)).toEqual(['platform.business-management', 'platform.system-management'])
    expect(pruned[0].children[0]).toMatchObject({ id: 'platform.game-catalog', path: '/game-servers' })
    expect(pruned[0].children[0].children).toHaveLength(1)
  })
})

describe('home path', () => {
  it.each<[string, Identity, string]>([
    ['a tenant with dashboard.view', tenant(['dashboard.view', 'account.view']), '/workbench'],
    ['a tenant without dashboard.view lands on the first visible menu page', tenant(['account.view']), '/accounts'],
    ['a tenant with only statistics', tenant(['statistics.view']), '/statistics/report'],
    ['a tenant holding only account.create', tenant(['account.create']), '/account-entry'],
    ['a tenant holding only company.view gets the first hub tab', tenant(['company.view']), '/settings/company'],
    ['a tenant holding only dictionary-items.view', tenant(['dictionary-items.view']), '/settings/dictionaries'],
    ['a tenant holding nothing', tenant([]), '/no-access'],
    ['a super administrator', superAdmin, '/tenants'],
    ['a platform user without tenants', platform(['platform.channels.view']), '/platforms'],
    ['a platform user holding only platform.api-keys.view', platform(['platform.api-keys.view']), '/settings/api-keys'],
    ['a platform user holding only platform.users.view', platform(['platform.users.view']), '/users'],
    ['a platform user holding nothing', platform([]), '/no-access'],
  ])('%s → %s', (_name, identity, home) => {
    expect(homePath(identity, built(identity), registry)).toBe(home)
  })

  it('is /no-access while menus are not ready', () => {
    expect(homePath(tenant(['dashboard.view']), { ready: false, visible: [] }, registry)).toBe('/no-access')
  })

  it('does not offer /account-entry before its page exists', () => {
    const identity = tenant(['account.create'])
    const pages = fullRegistry(['account-entry'])
    expect(pathAllowed(identity, '/account-entry', built(identity, pages), pages)).toBe(false)
    expect(homePath(identity, built(identity, pages), pages)).toBe('/no-access')
  })

  it('skips a hub tab whose page does not exist yet', () => {
    const identity = tenant(['company.view'])
    const pages = fullRegistry(['company-profile'])
    expect(homePath(identity, built(identity, pages), pages)).toBe('/settings/business')
  })
})

describe('path allowed and safe redirect', () => {
  const clerk = tenant(['account.view', 'account.create'])
  const menus = built(clerk)

  it.each<[string, boolean]>([
    ['/accounts', true],
    ['/account-entry', true],
    ['/settings/profile', true],
    ['/settings/company', true],
    ['/users', false],
    ['/tenants', false],
    ['/workbench', false],
    ['/nowhere', false],
  ])('%s allowed: %s', (path, allowed) => {
    expect(pathAllowed(clerk, path, menus, registry)).toBe(allowed)
  })

  it('/account-entry needs the tenant workspace and account.create', () => {
    const admin = platform([], { isSuperAdmin: true })
    expect(pathAllowed(admin, '/account-entry', built(admin), registry)).toBe(false)
    const viewer = tenant(['account.view'])
    expect(pathAllowed(viewer, '/account-entry', built(viewer), registry)).toBe(false)
  })

  it.each<[string, unknown, string]>([
    ['an allowed path with query and hash survives whole', '/accounts?accountId=1#h', '/accounts?accountId=1#h'],
    ['a hub tab', '/settings/security', '/settings/security'],
    ['two leading slashes', '//evil.test/accounts', '/accounts'],
    ['a backslash', '/accounts\\..\\x', '/accounts'],
    ['a path that is not allowed', '/tenants', '/accounts'],
    ['no leading slash', 'accounts', '/accounts'],
    ['an absolute address', 'https://evil.test/', '/accounts'],
    ['not text', ['/accounts'], '/accounts'],
    ['nothing', undefined, '/accounts'],
  ])('%s', (_name, redirect, expected) => {
    expect(safeRedirect(clerk, redirect, menus, registry)).toBe(expected)
  })
})

describe('normalise path', () => {
  it.each([
    ['/Settings/Users/', '/users'],
    ['/settings/users', '/users'],
    ['/platform-users', '/users'],
    ['/platform-roles', '/settings/roles'],
    ['/settings/tenants/', '/tenants'],
    ['/Accounts//', '/accounts'],
    ['/', '/'],
    ['///', '/'],
    ['/logs/Slow-SQL', '/logs/slow-sql'],
  ])('%s → %s', (path, expected) => {
    expect(normalisePath(path)).toBe(expected)
  })
})

describe('hub entries', () => {
  it('lists each hub with a visitable tab and the path of its first one', () => {
    const visit = (path: string) => ['/settings/roles', '/settings/reports', '/settings/profile'].includes(path)
    expect(hubEntries('tenant', visit)).toEqual([
      { id: 'hub:organization', label: '组织管理', icon: 'network', path: '/settings/roles' },
      { id: 'hub:system', label: '系统设置', icon: 'settings', path: '/settings/reports' },
      { id: 'hub:personal', label: '个人中心', icon: 'circle-user', path: '/settings/profile' },
    ])
    expect(hubEntries('platform', (path) => path === '/settings/company')).toEqual([])
  })
})
