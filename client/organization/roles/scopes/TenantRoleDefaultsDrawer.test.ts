// The default roles for new tenants against a fake service: the fixed administrator row, a new role appended
// last with an id of its own, and a deletion that saves the list without that role, the others in their order.
import { beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { TooltipProvider } from 'reka-ui'
import { defineComponent, h, ref } from 'vue'
import { DialogHost } from '@/core/dialogs'
import { accessibilityProblems } from '@/core/testing/axe'
import { fakeService, json } from '@/core/testing/fakeService'
import TenantRoleDefaultsDrawer from './TenantRoleDefaultsDrawer.vue'

const catalog = [
  {
    title: '账号库存',
    pages: [{ id: 'accounts', title: '账号管理', items: [{ id: 'account.view', label: '查看账号' }] }],
  },
]
type Role = { id: string; name: string; description: string; enabled: boolean; permissions: string[] }
let stored: Role[]
const saves: Role[][] = []

beforeEach(() => {
  setActivePinia(createPinia())
  saves.length = 0
  stored = [
    { id: 'default-a', name: '销售', description: '卖号', enabled: true, permissions: ['account.view'] },
    { id: 'default-b', name: '库管', description: '', enabled: false, permissions: [] },
  ]
  fakeService({
    'GET /saas/tenant-role-defaults': () => json({ roles: stored, catalog }),
    'PUT /saas/tenant-role-defaults': ({ body }) => {
      stored = (body as { roles: Role[] }).roles
      saves.push(stored)
      return json({ roles: stored })
    },
  })
})

async function openDrawer() {
  const open = ref(true)
  const wrapper = mount(
    defineComponent({
      render: () =>
        h(TooltipProvider, null, () => [
          h(TenantRoleDefaultsDrawer, { open: open.value, 'onUpdate:open': (v: boolean) => (open.value = v) }),
          h(DialogHost),
        ]),
    }),
    { attachTo: document.body },
  )
  await flushPromises()
  return wrapper
}

const table = () => document.querySelector('table[aria-label="租户默认角色"]')!
const rowTexts = () => [...table().querySelectorAll('tbody tr')].map((row) => row.textContent ?? '')
const click = (name: string, within: ParentNode = document) =>
  [...within.querySelectorAll('button')].find((b) => b.textContent?.trim() === name)!.click()

describe('the default roles for new tenants', () => {
  it('lists the fixed administrator first, then the stored roles in their order', async () => {
    const wrapper = await openDrawer()
    const rows = rowTexts()
    expect(rows[0]).toContain('管理员')
    expect(rows[0]).toContain('固定身份')
    expect(rows[0]).toContain('管理员默认权限')
    expect(rows[1]).toContain('销售')
    expect(rows[2]).toContain('停用')
    expect(document.body.textContent).toContain('保存后仅用于新建租户，已有租户的角色和权限保持不变')
    expect(await accessibilityProblems(document.body)).toEqual([])
    wrapper.unmount()
  })

  it('appends a new role last under a fresh default- id, and deletes without touching the others’ order', async () => {
    const wrapper = await openDrawer()
    click('新增默认角色')
    await flushPromises()
    // The newest dialog, above the sheet (which is a dialog too).
    const dialog = [...document.querySelectorAll('[role="dialog"]')].at(-1)!
    expect(dialog.querySelector('h2')?.textContent).toBe('新增默认角色')
    const name = dialog.querySelector<HTMLInputElement>('input')!
    name.value = '客服'
    name.dispatchEvent(new Event('input'))
    click('保存默认角色', dialog)
    await flushPromises()
    expect(saves[0].map((r) => r.name)).toEqual(['销售', '库管', '客服'])
    expect(saves[0][2].id).toMatch(/^default-[0-9a-f-]{36}$/)
    expect(saves[0][0]).toEqual(stored[0])

    const salesRow = [...table().querySelectorAll('tbody tr')].find((row) => row.textContent?.includes('销售'))!
    click('删除', salesRow)
    await flushPromises()
    const confirm = document.querySelector('[role="alertdialog"]')!
    expect(confirm.textContent).toContain('删除「销售」后，新建租户不再初始化此角色，已有租户不受影响')
    click('确认删除', confirm)
    await flushPromises()
    expect(saves[1].map((r) => r.name)).toEqual(['库管', '客服'])
    wrapper.unmount()
  })
})
