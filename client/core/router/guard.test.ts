import { afterEach, describe, expect, it } from 'vitest'
import { json, failure } from '../testing/fakeService'
import { testWorkbench, type TestWorkbench } from '../testing/workbench'
import type { Identity } from '../session/identity'
import { useIdentityStore } from '../session/identityStore'

const tenant = (permissions: string[], extra: Partial<Identity> = {}): Identity => ({
  username: 'clerk',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  tenantId: 't1',
  permissions,
  ...extra,
})
const superAdmin: Identity = { username: 'root', isAdmin: true, roles: [], workspace: 'platform', isSuperAdmin: true }

let bench: TestWorkbench | undefined
afterEach(() => bench?.dispose())

function start(identity: Identity | null) {
  bench = testWorkbench({ identity })
  return bench
}

const where = (b: TestWorkbench) => b.router.currentRoute.value.fullPath

describe('the navigation guard', () => {
  it('a workspace route without a session ends on /login with the redirect, quietly', async () => {
    const b = start(null)
    await b.router.push('/accounts?accountId=7')
    expect(b.router.currentRoute.value.path).toBe('/login')
    expect(b.router.currentRoute.value.query).toEqual({ redirect: '/accounts?accountId=7' })
    // No session at all: the workspaces are not asked for, they could only be refused too.
    expect(b.service.calls).toEqual(['GET /auth/me'])
  })

  it('a first visit of a menu page waits for the menus and then shows it (route registered on the way)', async () => {
    const b = start(tenant(['account.view']))
    await b.router.push('/accounts')
    expect(where(b)).toBe('/accounts')
    expect(b.router.currentRoute.value.name).toBe('menu:tenant.accounts')
    expect(b.router.currentRoute.value.meta).toMatchObject({ workspaces: ['tenant'], tenantPermission: 'account.view' })
  })

  it.each<[string, Identity, string, string]>([
    ['"/" for a tenant with the dashboard', tenant(['dashboard.view']), '/', '/workbench'],
    ['"/" for a tenant without dashboard.view', tenant(['account.view']), '/', '/accounts'],
    ['"/" keeps its query on the way home', tenant(['account.view']), '/?from=mail', '/accounts?from=mail'],
    ['"/" for a platform administrator', superAdmin, '/', '/tenants'],
    ['only account.create', tenant(['account.create']), '/', '/account-entry'],
    [
      '/Settings/Users/ in a tenant, where /users does not exist, goes home',
      tenant(['users.manage', 'account.view']),
      '/Settings/Users/',
      '/accounts',
    ],
    ['/Settings/Users/ for a platform user who may see users', superAdmin, '/Settings/Users/', '/users'],
    [
      'a capitalised menu path is rewritten to the menu page',
      tenant(['account.view']),
      '/Accounts/?q=1#top',
      '/accounts?q=1#top',
    ],
    ['a page of the other workspace goes home', tenant(['account.view']), '/tenants', '/accounts'],
    ['an unknown path goes home', tenant(['account.view']), '/no/such/page', '/accounts'],
    ['a hub tab without its permission is /no-access', tenant(['account.view']), '/settings/roles', '/no-access'],
    ['a hub tab of the other workspace goes home', tenant(['account.view']), '/settings/api-keys', '/accounts'],
    [
      '/settings with section=employees opens /organization',
      tenant(['departments.view']),
      '/settings?section=employees',
      '/organization',
    ],
    ['/settings without section opens the profile', tenant(['account.view']), '/settings', '/settings/profile'],
    [
      '/games with section=game-servers keeps the other keys',
      superAdmin,
      '/games?section=game-servers&x=1',
      '/game-servers?x=1',
    ],
    ['/games with another section stays on /games without it', superAdmin, '/games?section=zzz&x=1', '/games?x=1'],
    ['/platform-users for a platform user who sees users', superAdmin, '/platform-users', '/users'],
  ])('%s', async (_name, identity, target, expected) => {
    const b = start(identity)
    await b.router.push(target)
    expect(where(b)).toBe(expected)
  })

  it('/settings/users reaches /users only for those who may see it; others go home', async () => {
    const b = start(tenant(['account.view']))
    await b.router.push('/settings/users')
    expect(where(b)).toBe('/accounts')
  })

  it('a user who must change credentials is sent there first, with the target as redirect', async () => {
    const b = start(tenant(['account.view'], { mustChangeCredentials: true }))
    await b.router.push('/accounts')
    expect(where(b)).toBe('/change-initial-credentials?redirect=/accounts')
    await b.router.push('/tasks')
    expect(where(b)).toBe('/change-initial-credentials?redirect=/tasks')
  })

  it('the credential page without the duty goes home', async () => {
    const b = start(tenant(['account.view']))
    await b.router.push('/change-initial-credentials')
    expect(where(b)).toBe('/accounts')
  })

  it('two quick navigations: only the later one completes', async () => {
    const b = start(tenant(['account.view']))
    let release: () => void = () => undefined
    const slow = new Promise<void>((resolve) => (release = resolve))
    b.service.routes['GET /auth/me'] = async () => {
      await slow
      return json(tenant(['account.view']))
    }
    const first = b.router.push('/accounts')
    const second = b.router.push('/tasks')
    release()
    await Promise.allSettled([first, second])
    expect(where(b)).toBe('/tasks')
    expect(b.service.calls.filter((call) => call === 'GET /auth/me')).toHaveLength(1)
  })

  it('switching from a tenant to the platform removes the tenant menu routes; the old path then goes home', async () => {
    const b = start(tenant(['account.view']))
    await b.router.push('/accounts')
    expect(b.router.resolve('/accounts').name).toBe('menu:tenant.accounts')
    b.signIn(superAdmin)
    const identity = useIdentityStore(b.pinia)
    identity.apply(superAdmin)
    expect(b.router.resolve('/accounts').name).toBe('unmatched')
    await b.startup.initialize({ force: true })
    await b.router.push('/accounts?again=1')
    expect(where(b)).toBe('/tenants')
  })

  it('/login resets the start-up and passes', async () => {
    const b = start(tenant(['account.view']))
    await b.router.push('/accounts')
    await b.router.push('/login')
    expect(b.startup.state.phase).toBe('idle')
    expect(where(b)).toBe('/login')
  })

  it('public routes never ask the service', async () => {
    const b = start(null)
    await b.router.push('/m/upload/abc')
    await b.router.push('/register')
    expect(where(b)).toBe('/register')
    expect(b.service.calls).toEqual([])
  })

  it('/select-workspace passes when the workspaces answer and goes to /login with expired otherwise', async () => {
    const b = start(tenant(['account.view']))
    await b.router.push('/select-workspace')
    expect(where(b)).toBe('/select-workspace')
    b.signIn(null)
    b.startup.reset()
    await b.router.push('/select-workspace?again=1')
    expect(where(b)).toBe('/login?expired=1')
  })
})

describe('failures of the start-up (step 12)', () => {
  it('a service that cannot be reached leaves the start-up in error and the navigation passes', async () => {
    const b = start(tenant(['account.view']))
    b.service.routes['GET /auth/me'] = () => Promise.reject(new TypeError('Failed to fetch'))
    await b.router.push('/accounts')
    expect(where(b)).toBe('/accounts')
    expect(b.startup.state.phase).toBe('error')
  })

  it('401 or 403 with a platform entry goes to the workspace choice', async () => {
    const b = start(tenant(['account.view']))
    b.service.routes['GET /auth/me'] = () => failure(401, 'WORKSPACE_ENDED', '租户工作台已关闭')
    b.service.routes['GET /auth/workspaces'] = () => json({ items: [{ workspace: 'platform', label: '平台' }] })
    await b.router.push('/accounts')
    expect(where(b)).toBe('/select-workspace?redirect=/accounts')
  })

  it('403 without a platform entry signs out locally and goes to /login with unavailable', async () => {
    const b = start(tenant(['account.view']))
    b.service.routes['GET /auth/me'] = () => failure(403, 'FORBIDDEN', '账号已停用')
    await b.router.push('/tasks')
    expect(where(b)).toBe('/login?redirect=/tasks&unavailable=1')
    expect(useIdentityStore(b.pinia).identity.username).toBe('')
  })
})
