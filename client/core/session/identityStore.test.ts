import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { toast } from 'vue-sonner'
import { fakeService, failure, json } from '../testing/fakeService'
import type { Identity } from './identity'
import { useIdentityStore } from './identityStore'

const clerk: Identity = {
  username: 'clerk',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  actorId: 'e1',
  tenantId: 't1',
}

beforeEach(() => setActivePinia(createPinia()))

describe('the identity store', () => {
  it('starts empty and tests permissions on the current record', () => {
    const store = useIdentityStore()
    expect(store.identity).toEqual({ username: '', isAdmin: false, roles: [] })
    expect(store.can('account.view')).toBe(false)
    store.apply({ ...clerk, permissions: ['account.view', 'account.edit'] })
    expect(store.can('account.view')).toBe(true)
    expect(store.canEdit({ createdBy: 'e1' })).toBe(true)
    expect(store.canEdit({ createdBy: 'e2' })).toBe(false)
  })

  it.each<[string, Partial<Identity>, number]>([
    ['another user name', { username: 'boss' }, 1],
    ['another actor', { actorId: 'e2' }, 1],
    ['another tenant', { tenantId: 't2' }, 1],
    ['another workspace', { workspace: 'platform' }, 1],
    ['only the display name', { displayName: '张三' }, 0],
    ['only the permissions', { permissions: ['account.view'] }, 0],
  ])('a record with %s resets the menus %i time(s)', (_name, change, resets) => {
    const store = useIdentityStore()
    store.apply(clerk)
    const listener = vi.fn()
    store.onSeatChange(listener)
    store.apply({ ...clerk, ...change })
    expect(listener).toHaveBeenCalledTimes(resets)
  })

  it('a refresh that fails is reported and keeps the old record', async () => {
    const shown = vi.spyOn(toast, 'error')
    fakeService({ 'GET /auth/me': () => failure(500, 'X', '服务异常') })
    const store = useIdentityStore()
    store.apply(clerk)
    await store.loadIdentity()
    expect(store.identity).toEqual(clerk)
    expect(shown).toHaveBeenCalledWith('服务异常', expect.anything())
  })

  it('an unreadable answer is reported as "无法读取当前登录身份"', async () => {
    const shown = vi.spyOn(toast, 'error')
    fakeService({ 'GET /auth/me': () => json({ ...clerk, workspace: 'shop' }) })
    const store = useIdentityStore()
    await store.loadIdentity()
    expect(store.identity.username).toBe('')
    expect(shown).toHaveBeenCalledWith('无法读取当前登录身份', expect.anything())
  })

  it('an answer that arrives after a reset is dropped', async () => {
    let answer: (r: Response) => void = () => undefined
    fakeService({ 'GET /auth/me': () => new Promise<Response>((resolve) => (answer = resolve)) })
    const store = useIdentityStore()
    const loading = store.loadIdentity()
    await Promise.resolve()
    store.reset()
    answer(json(clerk))
    await loading
    expect(store.identity.username).toBe('')
  })
})
