import { describe, expect, it } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { fullRegistry, page } from '../testing/workbench'
import type { Identity } from '../session/identity'
import { createAppRouter } from '.'
import { createRouteServices } from './services'

const registry = fullRegistry()
const tenant = (permissions: string[]): Identity => ({
  username: 'u',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  permissions,
})

function setup(identity: Identity) {
  const router = createAppRouter({ history: createMemoryHistory(), registry })
  let current = identity
  const services = createRouteServices({ router, registry, identity: () => current })
  return { router, services, become: (next: Identity) => (current = next) }
}

describe('route registration', () => {
  it('registers the visible menu items under the layout, and a rebuild removes the ones no longer visible', () => {
    const { router, services } = setup(tenant(['account.view', 'statistics.view']))
    services.buildMenus(tenant(['account.view', 'statistics.view']))
    expect(router.resolve('/accounts').name).toBe('menu:tenant.accounts')
    expect(router.resolve('/statistics/report').matched.map((record) => record.name)).toEqual([
      'shop',
      'menu:tenant.statistics-report',
    ])
    expect([...services.pageTitles.value]).toEqual([
      ['/accounts', '账号管理'],
      ['/tasks', '任务中心'],
      ['/statistics/report', '数据统计'],
    ])

    services.buildMenus(tenant(['statistics.view']))
    expect(router.resolve('/accounts').name).toBe('unmatched')
    expect(services.isMenuPage('/accounts')).toBe(false)
    expect(services.isMenuPage('/statistics/report')).toBe(true)
  })

  it('reset removes every menu route, empties the list and counts the reset; hub routes stay', () => {
    const { router, services } = setup(tenant(['account.view']))
    services.buildMenus(tenant(['account.view']))
    services.resetMenus()
    expect(router.resolve('/accounts').name).toBe('unmatched')
    expect(router.resolve('/settings/profile').name).toBe('hub:personal:/settings/profile')
    expect(services.state).toMatchObject({ ready: false, visible: [], resetCount: 1 })
    expect(services.homePath()).toBe('/no-access')
  })

  it('gives hub tabs their metadata and leaves out tabs whose page does not exist', () => {
    const router = createAppRouter({ history: createMemoryHistory(), registry: fullRegistry(['security-settings']) })
    expect(router.resolve('/settings/roles').meta).toMatchObject({
      workspaces: ['tenant', 'platform'],
      tenantPermission: 'roles.manage',
      platformPermission: 'platform.roles.view',
      settings: true,
      settingsHub: 'organization',
      title: '角色管理',
    })
    expect(router.resolve('/settings/security').name).toBe('unmatched')
  })

  it('canVisit needs an allowed path, a matching route of the workspace and its permission', () => {
    const clerk = tenant(['account.view'])
    const { services, become } = setup(clerk)
    services.buildMenus(clerk)
    expect(services.canVisit('/accounts')).toBe(true)
    expect(services.canVisit('/accounts?status=sold')).toBe(true)
    expect(services.canVisit('/settings/profile')).toBe(true)
    expect(services.canVisit('/settings/roles')).toBe(false)
    expect(services.canVisit('/users')).toBe(false)
    expect(services.canVisit('/nowhere')).toBe(false)
    become(tenant([]))
    expect(services.canVisit('/accounts')).toBe(false)
  })

  it('a layout registered in the page registry replaces the minimal frame', () => {
    const layout = page('Layout')
    const router = createAppRouter({ history: createMemoryHistory(), registry: { ...registry, layout } })
    expect(router.resolve('/settings/profile').matched[0].components?.default).toBe(layout)
  })
})
