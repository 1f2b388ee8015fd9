import { mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { h } from 'vue'
import { json } from '../testing/fakeService'
import { testWorkbench, type TestWorkbench } from '../testing/workbench'
import type { Identity } from './identity'
import StartupScreen from './StartupScreen.vue'

const clerk: Identity = {
  username: 'clerk',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  permissions: ['account.view'],
}

let bench: TestWorkbench | undefined
beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  bench?.dispose()
  vi.useRealTimers()
})

function mountScreen(b: TestWorkbench) {
  return mount(StartupScreen, {
    props: { homePath: () => b.services.homePath() },
    slots: { default: () => h('div', { id: 'page' }, 'page content') },
    global: { plugins: [b.router, b.pinia] },
    attachTo: document.body,
  })
}

const doneSteps = (wrapper: ReturnType<typeof mountScreen>) =>
  wrapper.findAll('[data-done="true"]').map((s) => s.text())

describe('the start-up loader', () => {
  it('shows the four steps, 200 ms each, and stays until the last one has shown', async () => {
    const b = (bench = testWorkbench({ identity: clerk }))
    let answer: (r: Response) => void = () => undefined
    b.service.routes['GET /auth/me'] = () => new Promise<Response>((resolve) => (answer = resolve))
    const navigation = b.router.push('/accounts')
    const wrapper = mountScreen(b)
    await vi.advanceTimersByTimeAsync(0)
    const loader = wrapper.find('[role="status"]')
    expect(loader.text()).toContain('验证登录状态')
    expect(loader.text()).toContain('注册页面路由')
    expect(doneSteps(wrapper)).toEqual([])
    expect(wrapper.find('#page').isVisible()).toBe(false)

    await vi.advanceTimersByTimeAsync(1000)
    expect(doneSteps(wrapper)).toEqual([])

    answer(json(clerk))
    await navigation
    expect(b.startup.state.phase).toBe('ready')
    await vi.advanceTimersByTimeAsync(199)
    expect(doneSteps(wrapper)).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(doneSteps(wrapper)).toEqual(['验证登录状态'])
    await vi.advanceTimersByTimeAsync(400)
    expect(doneSteps(wrapper)).toEqual(['验证登录状态', '同步角色与权限', '加载权限菜单'])
    expect(wrapper.find('[role="status"]').exists()).toBe(true)
    await vi.advanceTimersByTimeAsync(200)
    expect(wrapper.find('[role="status"]').exists()).toBe(false)
    expect(wrapper.find('#page').isVisible()).toBe(true)
  })

  it('is never shown on a public screen', async () => {
    const b = (bench = testWorkbench({ identity: null }))
    await b.router.push('/register')
    const wrapper = mountScreen(b)
    await vi.advanceTimersByTimeAsync(0)
    expect(wrapper.find('[role="status"]').exists()).toBe(false)
    expect(wrapper.find('#page').isVisible()).toBe(true)
  })
})

describe('the error screen', () => {
  it('names the platform, re-runs the navigation every 3 s and closes by itself when the service is back', async () => {
    const b = (bench = testWorkbench({ identity: clerk }))
    b.service.routes['GET /auth/me'] = () => Promise.reject(new TypeError('Failed to fetch'))
    await b.router.push('/accounts?tab=all')
    const wrapper = mountScreen(b)
    await vi.advanceTimersByTimeAsync(0)
    const alert = wrapper.find('[role="alert"]')
    expect(alert.text()).toContain('暂时无法连接澄星号商工作台，服务恢复后自动重新连接')
    expect(alert.find('button').text()).toBe('重新加载工作台')
    const reads = () => b.service.calls.filter((call) => call === 'GET /auth/me').length
    expect(reads()).toBe(1)

    await vi.advanceTimersByTimeAsync(3000)
    expect(reads()).toBe(2)

    // a retry that takes its time keeps the error screen up (no flicker back to the loader)
    let fail: () => void = () => undefined
    b.service.routes['GET /auth/me'] = () =>
      new Promise<Response>((_resolve, reject) => (fail = () => reject(new TypeError('down'))))
    await vi.advanceTimersByTimeAsync(3000)
    expect(reads()).toBe(3)
    expect(b.startup.state.phase).toBe('loading')
    expect(wrapper.find('[role="alert"]').exists()).toBe(true)
    expect(wrapper.find('[role="status"]').exists()).toBe(false)
    fail()
    await vi.advanceTimersByTimeAsync(0)
    expect(b.startup.state.phase).toBe('error')

    b.service.routes['GET /auth/me'] = () => json(clerk)
    await vi.advanceTimersByTimeAsync(3000)
    expect(reads()).toBe(4)
    expect(b.router.currentRoute.value.fullPath).toBe('/accounts?tab=all')
    await vi.advanceTimersByTimeAsync(1000)
    expect(wrapper.find('[role="alert"]').exists()).toBe(false)
    expect(wrapper.find('#page').isVisible()).toBe(true)

    await vi.advanceTimersByTimeAsync(9000)
    expect(reads()).toBe(4)
  })

  it('"重新加载工作台" forces a start-up and goes home', async () => {
    const b = (bench = testWorkbench({ identity: clerk }))
    b.service.routes['GET /auth/me'] = () => Promise.reject(new TypeError('Failed to fetch'))
    await b.router.push('/tasks')
    const wrapper = mountScreen(b)
    await vi.advanceTimersByTimeAsync(0)
    b.service.routes['GET /auth/me'] = () => json(clerk)
    await wrapper.find('[role="alert"] button').trigger('click')
    await vi.advanceTimersByTimeAsync(1000)
    expect(b.router.currentRoute.value.path).toBe('/accounts')
    expect(wrapper.find('[role="alert"]').exists()).toBe(false)
  })
})
