import { afterEach, describe, expect, it } from 'vitest'
import { AUTH_EXPIRED_EVENT } from '../api/client'
import { json } from '../testing/fakeService'
import { testWorkbench, type TestWorkbench } from '../testing/workbench'
import type { Identity } from './identity'
import { useIdentityStore } from './identityStore'

const clerk: Identity = {
  username: 'clerk',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  permissions: ['account.view'],
}

let bench: TestWorkbench | undefined
afterEach(() => bench?.dispose())

async function signedInOn(path: string) {
  bench = testWorkbench({ identity: clerk })
  await bench.router.push(path)
  return bench
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('session expiry', () => {
  it('two quick events send the user to /login once, with expired and the path they were on', async () => {
    const b = await signedInOn('/accounts?page=2')
    b.signIn(null)
    const before = b.service.calls.length
    window.dispatchEvent(new Event(AUTH_EXPIRED_EVENT))
    window.dispatchEvent(new Event(AUTH_EXPIRED_EVENT))
    await settle()
    await b.router.isReady()
    await settle()
    expect(b.router.currentRoute.value.path).toBe('/login')
    expect(b.router.currentRoute.value.query).toEqual({ redirect: '/accounts?page=2', expired: '1' })
    expect(b.service.calls.slice(before)).toEqual(['GET /auth/workspaces'])
    expect(useIdentityStore(b.pinia).identity.username).toBe('')
    expect(b.services.state.ready).toBe(false)
  })

  it('a user who still holds the platform goes to the workspace choice instead', async () => {
    const b = await signedInOn('/tasks')
    b.service.routes['GET /auth/workspaces'] = () => json({ items: [{ workspace: 'platform' }] })
    window.dispatchEvent(new Event(AUTH_EXPIRED_EVENT))
    await settle()
    await settle()
    expect(b.router.currentRoute.value.path).toBe('/select-workspace')
    expect(b.router.currentRoute.value.query).toEqual({ redirect: '/tasks' })
  })

  it.each(['/login', '/select-workspace'])('does nothing on %s', async (path) => {
    const b = await signedInOn('/accounts')
    await b.router.push(path)
    const before = b.service.calls.length
    window.dispatchEvent(new Event(AUTH_EXPIRED_EVENT))
    await settle()
    expect(b.router.currentRoute.value.fullPath).toBe(path)
    expect(b.service.calls.length).toBe(before)
  })
})
