// The scope editor against a fake service: what an absent and an empty scope open with, what is never offered,
// and what is saved.
import { beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { TooltipProvider } from 'reka-ui'
import { defineComponent, h, ref } from 'vue'
import { accessibilityProblems } from '@/core/testing/axe'
import { fakeService, json, type FakeService } from '@/core/testing/fakeService'
import TenantPermissionsDialog from './TenantPermissionsDialog.vue'
import type { ScopeTenant } from './scopeEditor'

const catalog = [
  {
    title: '账号库存',
    pages: [
      {
        id: 'accounts',
        title: '账号管理',
        items: [
          { id: 'account.view', label: '查看账号' },
          { id: 'account.create', label: '录入账号' },
        ],
      },
      { id: 'dashboard', title: '工作台', items: [{ id: 'dashboard.view', label: '查看工作台与报表订阅' }] },
    ],
  },
  {
    title: '组织管理',
    pages: [
      { id: 'users', title: '用户管理', items: [{ id: 'users.manage', label: '管理用户' }] },
      { id: 'roles', title: '角色管理', items: [{ id: 'roles.manage', label: '管理角色' }] },
    ],
  },
]

let service: FakeService
let saved: unknown
beforeEach(() => {
  setActivePinia(createPinia())
  saved = undefined
  service = fakeService({
    'GET /saas/tenant-permissions': () => json({ catalog }),
    'PUT /saas/tenants/t1/permissions': ({ body }) => {
      saved = body
      return new Response(null, { status: 204 })
    },
    'GET /saas/tenant-admin-defaults': () => json({ catalog, permissions: ['account.view'] }),
  })
})

async function openDialog(tenant: ScopeTenant | null, mode: 'tenant' | 'defaults' = 'tenant') {
  const open = ref(true)
  const wrapper = mount(
    defineComponent({
      render: () =>
        h(TooltipProvider, null, () =>
          h(TenantPermissionsDialog, {
            open: open.value,
            'onUpdate:open': (value: boolean) => (open.value = value),
            tenant,
            mode,
          }),
        ),
    }),
    { attachTo: document.body },
  )
  await flushPromises()
  return { wrapper, open }
}

const box = (name: string) => document.querySelector<HTMLElement>(`[aria-label="${name}"]`)
const checked = (name: string) => box(name)?.getAttribute('aria-checked')
const buttonNamed = (name: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === name) as HTMLButtonElement

describe('the tenant scope dialog', () => {
  it('opens a tenant without a stored scope with every key, and never offers the administrator abilities', async () => {
    const { wrapper } = await openDialog({ id: 't1', name: '星河网络' })
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('星河网络 · 功能权限')
    expect(document.querySelector('table')?.getAttribute('aria-label')).toBe('租户功能权限矩阵')
    expect(checked('账号管理：查看账号')).toBe('true')
    expect(checked('账号管理：录入账号')).toBe('true')
    expect(box('用户管理：管理用户')).toBeNull()
    expect(box('组织管理全部权限')).toBeNull()
    expect(await accessibilityProblems(document.body)).toEqual([])
    wrapper.unmount()
  })

  it('opens an empty scope with nothing, and saves the whole selection with the dependency rule', async () => {
    const { wrapper, open } = await openDialog({ id: 't1', name: '星河网络', permissions: [] })
    expect(checked('账号管理：查看账号')).toBe('false')
    box('工作台：查看工作台与报表订阅')!.click()
    await flushPromises()
    expect(checked('账号管理：查看账号')).toBe('true')
    buttonNamed('保存权限').click()
    await flushPromises()
    expect(new Set((saved as { permissions: string[] }).permissions)).toEqual(
      new Set(['dashboard.view', 'account.view']),
    )
    expect(open.value).toBe(false)
    wrapper.unmount()
  })

  it('edits the administrator default in defaults mode', async () => {
    const { wrapper } = await openDialog(null, 'defaults')
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('租户管理员 · 默认权限')
    expect(service.calls).toContain('GET /saas/tenant-admin-defaults')
    expect(checked('账号管理：查看账号')).toBe('true')
    expect(checked('账号管理：录入账号')).toBe('false')
    expect(buttonNamed('保存默认权限')).toBeDefined()
    wrapper.unmount()
  })
})
