import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { DropdownMenuRoot, DropdownMenuTrigger } from 'reka-ui'
import DropdownMenuContent from '../ui/DropdownMenuContent.vue'
import { accessibilityProblems } from '../testing/axe'
import { json } from '../testing/fakeService'
import { testWorkbench, type TestWorkbench } from '../testing/workbench'
import type { Identity } from './identity'
import TenantSwitcher from './TenantSwitcher.vue'
import WorkspaceSwitchButton from './WorkspaceSwitchButton.vue'

const platformEntry = { workspace: 'platform', roleName: '运营专员' }
const tenantA = { workspace: 'tenant', tenantId: 'a', tenantName: '星辰', roleName: '员工' }
const tenantB = { workspace: 'tenant', tenantId: 'b', tenantName: '月光', roleName: '管理员' }

const inTenant: Identity = {
  username: 'u',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  tenantId: 'a',
  tenantName: '星辰',
  canSwitchWorkspace: true,
  permissions: ['account.view'],
}
const inPlatform: Identity = {
  username: 'u',
  isAdmin: false,
  roles: [],
  workspace: 'platform',
  canSwitchWorkspace: true,
  permissions: [],
}

let bench: TestWorkbench | undefined
afterEach(() => bench?.dispose())

async function mountWith(component: unknown, identity: Identity, items: unknown[]) {
  const b = (bench = testWorkbench({ identity }))
  b.service.routes['GET /auth/workspaces'] = () => json({ items })
  await b.router.push('/accounts')
  const wrapper = mount(component as never, { global: { plugins: [b.router, b.pinia] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const buttons = () => Array.from(document.querySelectorAll('button')).map((b) => b.textContent?.replace(/\s+/g, ''))
const items = () =>
  Array.from(document.querySelectorAll('[role="menuitem"]')).map((i) => i.textContent?.replace(/\s+/g, ''))

async function openMenu() {
  const trigger = document.querySelector<HTMLButtonElement>('button[aria-haspopup="menu"]')!
  trigger.focus()
  trigger.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }))
  await flushPromises()
}

describe('WorkspaceSwitchButton', () => {
  it('in a tenant with the platform and other tenants: "返回平台后台" and the tenant drop-down', async () => {
    await mountWith(WorkspaceSwitchButton, inTenant, [platformEntry, tenantA, tenantB])
    expect(buttons()).toEqual(['返回平台后台', '星辰'])
    const trigger = document.querySelector<HTMLButtonElement>('button[aria-haspopup="menu"]')!
    const description = document.getElementById(trigger.getAttribute('aria-describedby')!)
    expect(description?.textContent).toBe('当前身份：星辰')
    await openMenu()
    expect(document.querySelector('[role="menu"]')?.textContent).toContain('切换到其他租户')
    expect(items()).toEqual(['月光管理员'])
    expect(await accessibilityProblems(document.querySelector('[role="menu"]')!)).toEqual([])
  })

  it('in a tenant with the platform but no other tenant: only the return button', async () => {
    await mountWith(WorkspaceSwitchButton, inTenant, [platformEntry, tenantA])
    expect(buttons()).toEqual(['返回平台后台'])
  })

  it('in a tenant without the platform entry: nothing', async () => {
    await mountWith(WorkspaceSwitchButton, inTenant, [tenantA, tenantB])
    expect(buttons()).toEqual([])
  })

  it('in the platform: "平台后台" with "进入租户工作台", or "暂无可进入的租户"', async () => {
    await mountWith(WorkspaceSwitchButton, inPlatform, [platformEntry, tenantA, tenantB])
    expect(buttons()).toEqual(['平台后台'])
    await openMenu()
    expect(document.querySelector('[role="menu"]')?.textContent).toContain('进入租户工作台')
    expect(items()).toEqual(['星辰员工', '月光管理员'])
  })

  it('in the platform without tenants the menu says so', async () => {
    await mountWith(WorkspaceSwitchButton, inPlatform, [platformEntry])
    await openMenu()
    expect(items()).toEqual(['暂无可进入的租户'])
  })

  it('a user who cannot switch sees nothing', async () => {
    await mountWith(WorkspaceSwitchButton, { ...inPlatform, canSwitchWorkspace: false }, [platformEntry, tenantA])
    expect(buttons()).toEqual([])
  })
})

describe('TenantSwitcher', () => {
  const inUserMenu = defineComponent({
    render: () =>
      h(DropdownMenuRoot, { defaultOpen: true }, () => [
        h(DropdownMenuTrigger, null, () => '用户菜单'),
        h(DropdownMenuContent, null, () => h(TenantSwitcher)),
      ]),
  })

  async function openSubmenu() {
    const trigger = Array.from(document.querySelectorAll<HTMLElement>('[role="menuitem"]')).find((i) =>
      i.textContent?.includes('切换身份'),
    )!
    trigger.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }))
    await flushPromises()
  }

  it.each<[string, Identity, unknown[], string[]]>([
    ['a tenant with the platform', inTenant, [platformEntry, tenantA, tenantB], ['返回平台运营专员', '月光管理员']],
    ['the platform', inPlatform, [platformEntry, tenantA], ['星辰员工']],
    ['no targets', inTenant, [tenantA], ['暂无可切换身份']],
  ])('lists the targets in %s', async (_name, identity, entries, expected) => {
    await mountWith(inUserMenu, identity, entries)
    await openSubmenu()
    const submenu = document.querySelectorAll('[role="menu"]')[1]
    const listed = Array.from(submenu.querySelectorAll('[role="menuitem"]')).map((i) =>
      i.textContent?.replace(/\s+/g, ''),
    )
    expect(listed).toEqual(expected)
  })

  it('is absent for a user who cannot switch', async () => {
    await mountWith(inUserMenu, { ...inTenant, canSwitchWorkspace: false }, [platformEntry])
    expect(document.body.textContent).not.toContain('切换身份')
  })
})
