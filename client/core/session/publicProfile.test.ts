import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it } from 'vitest'
import { fakeService, json } from '../testing/fakeService'
import { usePublicProfile } from './publicProfile'

beforeEach(() => setActivePinia(createPinia()))

describe('the shared public profile', () => {
  it('asks once for all uses and keeps the answer', async () => {
    const service = fakeService({
      'GET /public/platform-profile': () =>
        json({ name: '星河号商', phone: '400-1', wechat: '', email: 'a@b.c', hours: '9-18' }),
    })
    const profile = usePublicProfile()
    await Promise.all([profile.load(), profile.load()])
    await profile.load()
    expect(service.calls).toEqual(['GET /public/platform-profile'])
    expect(profile.name).toBe('星河号商')
    expect(profile.contacts).toEqual([
      { label: '电话', value: '400-1' },
      { label: '邮箱', value: 'a@b.c' },
      { label: '服务时间', value: '9-18' },
    ])
    await profile.load(true)
    expect(service.calls).toHaveLength(2)
  })

  it('starts with the default name, stays silent on failure and tries again next time', async () => {
    const service = fakeService({ 'GET /public/platform-profile': () => Promise.reject(new TypeError('offline')) })
    const profile = usePublicProfile()
    expect(profile.name).toBe('澄星号商工作台')
    await profile.load()
    expect(profile.name).toBe('澄星号商工作台')
    service.routes['GET /public/platform-profile'] = () => json({ name: '', registrationOpen: true })
    await profile.load()
    expect(service.calls).toHaveLength(2)
    expect(profile.profile).toMatchObject({ name: '澄星号商工作台', registrationOpen: true })
  })

  it('a saved profile replaces the copy at once', () => {
    fakeService()
    const profile = usePublicProfile()
    profile.replace({ name: '新名字', phone: '1' })
    expect(profile.name).toBe('新名字')
  })
})
