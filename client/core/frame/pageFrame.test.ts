import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { testWorkbench, type TestWorkbench } from '../testing/workbench'
import type { Identity } from '../session/identity'
import PageContainer from './PageContainer.vue'

let bench: TestWorkbench | undefined
afterEach(() => bench?.dispose())

async function frameOn(path: string, identity: Identity) {
  const b = (bench = testWorkbench({ identity }))
  await b.router.push(path)
  const wrapper = mount(PageContainer, { props: { title: '页面自己的标题' }, global: { plugins: [b.router, b.pinia] } })
  await flushPromises()
  return wrapper
}

const tabs = (wrapper: Awaited<ReturnType<typeof frameOn>>) => wrapper.findAll('nav a').map((a) => a.text())

describe('the frame of a page inside a hub or a tabbed menu entry', () => {
  it('takes the hub label as title and lists the hub tabs the user may visit', async () => {
    const admin: Identity = {
      username: 'a',
      isAdmin: false,
      roles: [],
      workspace: 'tenant',
      permissions: ['roles.manage', 'company.view'],
    }
    const wrapper = await frameOn('/settings/roles', admin)
    expect(wrapper.get('h1').text()).toBe('组织管理')
    expect(wrapper.get('nav').attributes('aria-label')).toBe('组织管理')
    expect(tabs(wrapper)).toEqual(['公司信息', '角色管理', '业务配置'])
    expect(wrapper.get('nav a[aria-current="page"]').text()).toBe('角色管理')
  })

  it('takes the tabbed entry label on one of its tabs', async () => {
    const operator: Identity = { username: 'o', isAdmin: true, roles: [], workspace: 'platform', isSuperAdmin: true }
    const wrapper = await frameOn('/game-servers', operator)
    expect(wrapper.get('h1').text()).toBe('游戏管理')
    expect(tabs(wrapper)).toEqual(['游戏列表', '游戏区服'])
  })

  it('keeps its own title elsewhere', async () => {
    const clerk: Identity = {
      username: 'c',
      isAdmin: false,
      roles: [],
      workspace: 'tenant',
      permissions: ['account.view'],
    }
    const wrapper = await frameOn('/accounts', clerk)
    expect(wrapper.get('h1').text()).toBe('页面自己的标题')
    expect(wrapper.find('nav').exists()).toBe(false)
  })
})
