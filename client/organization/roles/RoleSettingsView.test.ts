// The tenant role page against a fake service: the fixed administrator first, moving, saving and deleting roles.
import { beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { TooltipProvider } from 'reka-ui'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { DialogHost } from '@/core/dialogs'
import { useIdentityStore } from '@/core/session/identityStore'
import { accessibilityProblems } from '@/core/testing/axe'
import { failure, fakeService, json, type FakeService } from '@/core/testing/fakeService'
import RoleSettingsView from './RoleSettingsView.vue'

const catalog = [
  {
    title: '工作台与报表',
    pages: [{ id: 'dashboard', title: '工作台', items: [{ id: 'dashboard.view', label: '查看工作台与报表订阅' }] }],
  },
  {
    title: '账号库存',
    pages: [
      {
        id: 'accounts',
        title: '账号管理',
        items: [
          { id: 'account.view', label: '查看账号' },
          { id: 'account.export', label: '导出账号', disabled: true },
        ],
      },
    ],
  },
]

const roles = [
  { id: 'sales', name: '销售', description: '卖号', enabled: true },
  { id: 'store', name: '库管', description: '', enabled: false },
]

let service: FakeService
let policies: Record<string, string[]>

beforeEach(() => {
  setActivePinia(createPinia())
  useIdentityStore().apply({
    username: 'boss',
    isAdmin: true,
    roles: ['tenant_admin'],
    workspace: 'tenant',
    tenantId: 't1',
    permissions: ['account.view', 'dashboard.view', 'roles.manage', 'users.manage'],
    tenantPermissions: ['account.view', 'dashboard.view'],
  })
  policies = { sales: ['account.export', 'legacy.key'], store: [] }
  service = fakeService({
    'GET /role-permissions': () => json({ catalog, policies, roles }),
  })
})

async function mountPage() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/:all(.*)', component: { render: () => null } }],
  })
  await router.push('/settings/roles')
  const wrapper = mount(
    defineComponent({ render: () => h(TooltipProvider, null, () => [h(RoleSettingsView), h(DialogHost)]) }),
    { global: { plugins: [router] }, attachTo: document.body },
  )
  await flushPromises()
  return wrapper
}

const button = (wrapper: Awaited<ReturnType<typeof mountPage>>, name: string) =>
  wrapper.findAll('button').find((b) => (b.attributes('aria-label') ?? b.text()) === name)!

describe('the tenant role page', () => {
  it('lists the fixed administrator first with its scope, read-only', async () => {
    const wrapper = await mountPage()
    const list = wrapper.get('[aria-labelledby="role-list-title"]')
    expect(list.text()).toContain('3 个')
    expect(list.findAll('li button').map((b) => b.text())).toEqual(['管理员', '销售', '库管停用'])
    expect(wrapper.text()).toContain('功能范围由超级管理员配置，普通用户角色不能超出本租户权限')
    expect(wrapper.text()).toContain('租户权限由超级管理员配置')
    expect(button(wrapper, '保存权限')).toBeUndefined()
    expect(wrapper.get('[aria-label="账号管理：查看账号"]').attributes('aria-checked')).toBe('true')
    expect(wrapper.get('[aria-label="账号管理：查看账号"]').attributes('disabled')).toBeDefined()
    expect(await accessibilityProblems(wrapper.element)).toEqual([])
    wrapper.unmount()
  })

  it('saves every role’s set, keeping the keys the catalogue does not list and applying the dependency', async () => {
    let sent: Record<string, string[]> = {}
    service.routes['PUT /role-permissions'] = ({ body }) => {
      sent = (body as { policies: Record<string, string[]> }).policies
      return json({ policies: sent })
    }
    const wrapper = await mountPage()
    await button(wrapper, '销售').trigger('click')
    await flushPromises()
    await wrapper.get('[aria-label="工作台：查看工作台与报表订阅"]').trigger('click')
    await button(wrapper, '保存权限').trigger('click')
    await flushPromises()
    expect(new Set(sent.sales)).toEqual(new Set(['account.export', 'legacy.key', 'dashboard.view', 'account.view']))
    expect(sent.store).toEqual([])
    // The list reloads and the card with it.
    expect(service.calls.filter((c) => c === 'GET /role-permissions').length).toBeGreaterThanOrEqual(3)
    wrapper.unmount()
  })

  it('moves a role and never past the ends; the built-in one does not move at all', async () => {
    let order: string[] = []
    service.routes['PUT /role-permissions/order'] = ({ body }) => {
      order = (body as { order: string[] }).order
      return json({ roles: [roles[1], roles[0]] })
    }
    const wrapper = await mountPage()
    expect(button(wrapper, '上移')).toBeUndefined()
    await button(wrapper, '销售').trigger('click')
    expect(button(wrapper, '上移').attributes('disabled')).toBeDefined()
    await button(wrapper, '下移').trigger('click')
    await flushPromises()
    expect(order).toEqual(['store', 'sales'])
    const names = wrapper
      .get('[aria-labelledby="role-list-title"]')
      .findAll('li button')
      .map((b) => b.text())
    expect(names).toEqual(['管理员', '库管停用', '销售'])
    expect(button(wrapper, '下移').attributes('disabled')).toBeDefined()
    wrapper.unmount()
  })

  it('asks before deleting, and keeps a role the service refuses to delete', async () => {
    service.routes['DELETE /role-permissions/roles/sales'] = () =>
      failure(409, 'ROLE_IN_USE', '已被用户引用的角色需先移除分配')
    const wrapper = await mountPage()
    await button(wrapper, '销售').trigger('click')
    await button(wrapper, '删除角色').trigger('click')
    await flushPromises()
    const dialog = document.querySelector('[role="alertdialog"]')!
    expect(dialog.textContent).toContain('确认删除角色「销售」？已被用户引用的角色需先移除分配')
    ;[...dialog.querySelectorAll('button')].find((b) => b.textContent?.trim() === '确认删除')!.click()
    await flushPromises()
    expect(service.calls).toContain('DELETE /role-permissions/roles/sales')
    expect(wrapper.text()).toContain('销售')
    wrapper.unmount()
  })
})
