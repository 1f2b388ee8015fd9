// The tenant list against a fake service: what each row shows, and what a user who may only look is offered.
import { beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { TooltipProvider } from 'reka-ui'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { useIdentityStore } from '@/core/session/identityStore'
import { accessibilityProblems } from '@/core/testing/axe'
import { fakeService, json } from '@/core/testing/fakeService'
import TenantsView from './TenantsView.vue'

const tenant = (overrides: Record<string, unknown>) => ({
  id: 't',
  name: '租户',
  code: '100001',
  enabled: true,
  customerService: false,
  bindingCode: 'ABCDEFGH23',
  loginUsername: 'boss',
  isSuperAdmin: false,
  ...overrides,
})

beforeEach(() => {
  setActivePinia(createPinia())
  fakeService({
    'GET /saas/tenants': () =>
      json({
        items: [
          tenant({ id: 't1', name: '星河网络', customerService: true }),
          tenant({ id: 't2', name: '待开通公司', code: '100002', permissions: [], enabled: false }),
          tenant({ id: 't3', name: '平台自身', code: '100003', isSuperAdmin: true }),
        ],
      }),
    'GET /saas/tenants/deleted': () => json({ items: [] }),
  })
})

async function mountAs(permissions: string[], isSuperAdmin = false) {
  useIdentityStore().apply({
    username: 'ops',
    isAdmin: false,
    roles: [],
    workspace: 'platform',
    permissions,
    isSuperAdmin,
  })
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/:all(.*)', component: { render: () => null } }],
  })
  await router.push('/tenants')
  const wrapper = mount(defineComponent({ render: () => h(TooltipProvider, null, () => h(TenantsView)) }), {
    global: { plugins: [router] },
    attachTo: document.body,
  })
  await flushPromises()
  return wrapper
}

const rowOf = (wrapper: Awaited<ReturnType<typeof mountAs>>, name: string) =>
  wrapper
    .get('table[aria-label="租户列表"]')
    .findAll('tbody tr')
    .find((row) => row.text().includes(name))

describe('the tenant list', () => {
  it('marks a tenant with nothing granted yet, shows binding codes only where the integration is on', async () => {
    const wrapper = await mountAs(['platform.tenants.view', 'platform.tenants.manage', 'platform.tenants.delete'])
    const first = rowOf(wrapper, '星河网络')!
    const second = rowOf(wrapper, '待开通公司')!
    expect(first.text()).not.toContain('待配置权限')
    expect(first.text()).toContain('ABCDEFGH23')
    expect(second.text()).toContain('待配置权限')
    expect(second.text()).toContain('未开通')
    expect(second.text()).toContain('停用')
    expect(rowOf(wrapper, '平台自身')).toBeUndefined()
    expect(wrapper.get('[aria-label="租户汇总"]').text()).toMatch(/租户总数\s*2\s*家.*启用中\s*1\s*家/)
    expect(first.find('[aria-label="星河网络更多操作"]').exists()).toBe(true)
    expect(await accessibilityProblems(wrapper.element)).toEqual([])
    wrapper.unmount()
  })

  it('offers a user who may only look neither creating, editing, the scope nor deleting', async () => {
    const wrapper = await mountAs(['platform.tenants.view'])
    const buttons = wrapper.findAll('button').map((b) => b.attributes('aria-label') ?? b.text())
    for (const name of ['新增租户', '编辑', '权限', '星河网络更多操作']) expect(buttons).not.toContain(name)
    expect(rowOf(wrapper, '星河网络')).toBeDefined()
    wrapper.unmount()
  })

  it('offers the defaults for new tenants to the super administrator alone, not to a holder of every tenant key', async () => {
    const defaults = ['租户默认角色', '租户管理员默认权限']
    const texts = (wrapper: Awaited<ReturnType<typeof mountAs>>) => wrapper.findAll('button').map((b) => b.text())
    const staff = await mountAs(['platform.tenants.view', 'platform.tenants.manage', 'platform.tenants.delete'])
    for (const name of defaults) expect(texts(staff)).not.toContain(name)
    staff.unmount()
    const superAdmin = await mountAs([], true)
    for (const name of defaults) expect(texts(superAdmin)).toContain(name)
    superAdmin.unmount()
  })
})
