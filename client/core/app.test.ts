import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, RouterView } from 'vue-router'
import { ApiError } from './api'
import { createWorkbench, type Workbench } from './app'
import type { Identity } from './session/identity'
import { fakeService, json } from './testing/fakeService'
import { fullRegistry } from './testing/workbench'

const clerk: Identity = {
  username: 'clerk',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  permissions: ['account.view'],
}

let bench: Workbench | undefined
afterEach(() => bench?.dispose())

function start(options: { me?: () => Response; identity?: Promise<Identity> } = {}) {
  const service = fakeService({
    'GET /auth/me': options.me ?? (() => json({ code: 'UNAUTHENTICATED', message: '请先登录' }, 401)),
    'GET /auth/workspaces': () => json({ code: 'UNAUTHENTICATED', message: '请先登录' }, 401),
    'GET /public/platform-profile': () => json({ name: '' }),
  })
  bench = createWorkbench(defineComponent({ render: () => h(RouterView) }), {
    history: createMemoryHistory(),
    registry: fullRegistry(),
    identity: options.identity,
  })
  return { bench, service }
}

describe('the start of the application', () => {
  it('without any session the guard does not ask for workspaces that could only be refused', async () => {
    const { bench, service } = start()
    await bench.router.push('/accounts')
    expect(bench.router.currentRoute.value.path).toBe('/login')
    expect(service.calls).toEqual(['GET /auth/me'])
  })

  it('a session whose workspace ended still has its workspaces asked for', async () => {
    const { bench, service } = start({
      me: () => json({ code: 'WORKSPACE_ENDED', message: '当前工作区已失效，请重新选择工作区' }, 401),
    })
    await bench.router.push('/accounts')
    expect(bench.router.currentRoute.value.path).toBe('/login')
    expect(service.calls).toEqual(['GET /auth/me', 'GET /auth/workspaces'])
  })

  it('the identity asked for before the application existed serves the first navigation only', async () => {
    const { bench, service } = start({ me: () => json(clerk), identity: Promise.resolve(clerk) })
    await bench.router.push('/accounts')
    expect(bench.router.currentRoute.value.path).toBe('/accounts')
    expect(service.calls).not.toContain('GET /auth/me')

    await bench.startup.initialize({ force: true })
    expect(service.calls.filter((call) => call === 'GET /auth/me')).toHaveLength(1)
  })

  it('an early answer of "no session" is not reused once the first navigation is over', async () => {
    const refused = Promise.reject(new ApiError(401, 'UNAUTHENTICATED', '请先登录'))
    // The sign-in page never awaits the early answer; without a handler the runner reports it as unhandled.
    refused.catch(() => undefined)
    const { bench, service } = start({ me: () => json(clerk), identity: refused })
    await bench.router.push('/login')
    // Signed in meanwhile: the next start-up asks the service, not the old answer.
    await expect(bench.startup.initialize({ force: true })).resolves.toMatchObject({ username: 'clerk' })
    expect(service.calls).toContain('GET /auth/me')
  })
})
