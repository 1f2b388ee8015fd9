// After the sign-in: the workspace choice of a login with several workspaces, the no-access page of a login that
// may open nothing, and what an ended session does to the next visit.
import { expect, test, type Page } from '@playwright/test'
import { accessibilityProblems } from '../support/axe'
import { startService, type Service } from '../support/service'
import { createTenant, currentIdentity, openLogin, screenshot, signInThroughForm, submitSignIn } from './support'

const PASSWORD = 'Passw0rd!'
let service: Service
let tenantId = ''
let closingTenant = ''

test.beforeAll(async () => {
  service = await startService()
  tenantId = String((await createTenant(service, '星河游戏工作室', 'starriver', PASSWORD)).tenantId)
  const closed = String((await createTenant(service, '停业调整公司', 'closedboss', PASSWORD)).tenantId)
  // Two workspaces: the platform (no platform role, so no platform page) and the tenant as its administrator.
  await service.admin('create-platform-user', 'bridge', PASSWORD, '--tenant', tenantId, '--role', 'tenant_admin')
  // The platform and a tenant under maintenance: only one workspace can be entered.
  await service.admin('create-platform-user', 'lonely', PASSWORD, '--tenant', closed, '--role', 'tenant_admin')
  await service.admin('disable-tenant', closed)
  // A tenant employee without any role.
  await service.admin('create-employee', tenantId, 'newclerk', PASSWORD)
  // Two workspaces, one of which closes while the choice page shows it.
  closingTenant = String((await createTenant(service, '即将停用公司', 'closingboss', PASSWORD)).tenantId)
  await service.admin('create-platform-user', 'wanderer', PASSWORD, '--tenant', closingTenant, '--role', 'tenant_admin')
})
test.afterAll(async () => {
  await service?.stop()
})

test.use({ viewport: { width: 1440, height: 900 } })

function switchCalls(page: Page): string[] {
  const bodies: string[] = []
  page.on('request', (request) => {
    if (request.method() === 'POST' && request.url().endsWith('/api/v1/auth/tenant'))
      bodies.push(request.postData() ?? '')
  })
  return bodies
}

test.describe('workspace choice', () => {
  test('a login with two workspaces goes through the choice page and enters the tenant it picks', async ({ page }) => {
    const switches = switchCalls(page)
    await openLogin(page, service, '?redirect=%2Fworkbench')
    await submitSignIn(page, 'bridge', PASSWORD)
    await page.waitForURL(/\/select-workspace/)
    expect(new URL(page.url()).searchParams.get('redirect')).toBe('/workbench')

    await expect(page.getByRole('heading', { name: '选择工作空间' })).toBeVisible()
    await expect(page.getByText('选择本次进入的平台后台或租户工作台')).toBeVisible()
    const cards = page.getByRole('list', { name: '工作空间' }).getByRole('listitem')
    await expect(cards).toHaveCount(2)
    await expect(cards.nth(0)).toContainText('平台后台')
    await expect(cards.nth(1)).toContainText('租户工作台')
    await expect(cards.nth(1)).toContainText('星河游戏工作室')
    await expect(page.getByRole('button', { name: '退出登录' })).toBeVisible()
    await screenshot(page, 'select-workspace')

    await cards.nth(1).getByRole('button', { name: '进入租户工作台' }).click()
    await page.waitForURL((url) => url.pathname !== '/select-workspace')
    expect(switches).toEqual([JSON.stringify({ tenantId })])
    expect((await currentIdentity(page)).body).toMatchObject({ workspace: 'tenant', tenantId, username: 'bridge' })
  })

  test('a tenant under maintenance is not offered, and the single entry left is entered without a click', async ({
    page,
  }) => {
    const switches = switchCalls(page)
    await signInThroughForm(page, service, 'lonely', PASSWORD)
    expect(new URL(page.url()).pathname).not.toBe('/select-workspace')

    await page.goto(`${service.url}/select-workspace`)
    await page.waitForURL((url) => url.pathname !== '/select-workspace')
    await expect(page.getByText('停业调整公司')).toHaveCount(0)
    expect(switches).toEqual([JSON.stringify({ tenantId: '' })])
    expect((await currentIdentity(page)).body).toMatchObject({ workspace: 'platform' })
  })

  test('without a platform entry nothing is switched: the session already is in the only tenant', async ({ page }) => {
    const switches = switchCalls(page)
    await signInThroughForm(page, service, 'starriver', PASSWORD)
    await page.goto(`${service.url}/select-workspace`)
    await page.waitForURL((url) => url.pathname !== '/select-workspace')
    expect(switches).toEqual([])
    expect((await currentIdentity(page)).body).toMatchObject({ workspace: 'tenant', tenantId })
  })

  test('a refused entry is toasted and the list read again, without entering anything by itself', async ({ page }) => {
    const switches = switchCalls(page)
    await openLogin(page, service)
    await submitSignIn(page, 'wanderer', PASSWORD)
    await page.waitForURL(/\/select-workspace/)
    const cards = page.getByRole('list', { name: '工作空间' }).getByRole('listitem')
    await expect(cards).toHaveCount(2)

    await service.admin('disable-tenant', closingTenant)
    await cards.nth(1).getByRole('button', { name: '进入租户工作台' }).click()
    await expect(page.locator('[data-sonner-toast]').first()).toContainText(/[\u3400-\u9fff]/)
    // The closed tenant is now under maintenance: one card is left, and it waits for a click.
    await expect(cards).toHaveCount(1)
    await expect(cards.first()).toContainText('平台后台')
    await expect(page).toHaveURL(/\/select-workspace/)
    expect(switches).toEqual([JSON.stringify({ tenantId: closingTenant })])
  })

  test('"退出登录" on the choice page ends the session', async ({ page }) => {
    await openLogin(page, service)
    await submitSignIn(page, 'bridge', PASSWORD)
    await page.waitForURL(/\/select-workspace/)
    await page.getByRole('button', { name: '退出登录' }).click()
    await page.waitForURL(/\/login$/)
    expect((await currentIdentity(page)).status).toBe(401)
  })
})

test.describe('no access', () => {
  test('platform workspace without a platform role: its texts and four buttons', async ({ page }) => {
    await openLogin(page, service)
    await submitSignIn(page, 'bridge', PASSWORD)
    await page.waitForURL(/\/select-workspace/)
    await page.getByRole('button', { name: '进入平台后台' }).click()
    await page.waitForURL(/\/no-access$/)

    await expect(page.getByRole('heading', { name: '暂无平台功能权限' })).toBeVisible()
    await expect(page.getByText('当前平台账号尚未获得菜单权限，请联系超级管理员分配平台角色')).toBeVisible()
    for (const name of ['重新检查权限', '切换工作空间', '个人资料', '退出登录']) {
      await expect(page.getByRole('button', { name })).toBeVisible()
    }
    await screenshot(page, 'no-access')

    await page.getByRole('button', { name: '重新检查权限' }).click()
    await expect(page.getByRole('button', { name: '重新检查权限' })).toBeEnabled()
    await expect(page).toHaveURL(/\/no-access$/)

    await page.getByRole('button', { name: '切换工作空间' }).click()
    await page.waitForURL(/\/select-workspace/)
    await expect(page.getByRole('list', { name: '工作空间' }).getByRole('listitem')).toHaveCount(2)
  })

  test('tenant employee without a role: the tenant texts, no switch button, sign-out works', async ({ page }) => {
    await signInThroughForm(page, service, 'newclerk', PASSWORD)
    await page.waitForURL(/\/no-access$/)
    await expect(page.getByRole('heading', { name: '暂无功能访问权限' })).toBeVisible()
    await expect(page.getByText('当前账号尚未获得页面查看权限，请联系所属租户的管理员分配角色')).toBeVisible()
    await expect(page.getByRole('button', { name: '切换工作空间' })).toHaveCount(0)

    // Opened directly, the page learns the workspace by itself.
    await page.reload()
    await expect(page.getByRole('heading', { name: '暂无功能访问权限' })).toBeVisible()

    await page.getByRole('button', { name: '退出登录' }).click()
    await page.waitForURL(/\/login$/)
    expect((await currentIdentity(page)).status).toBe(401)
  })
  test('those who grant roles themselves are not told to ask someone to grant them', async ({ page }) => {
    // The tenant's own administrator: the platform decides what the tenant has.
    await signInThroughForm(page, service, 'starriver', PASSWORD)
    await page.goto(`${service.url}/no-access`)
    await expect(page.getByRole('heading', { name: '暂无可打开的租户页面' })).toBeVisible()
    await expect(page.getByText('本租户开通的功能中没有可打开的页面，如需开通更多功能请联系平台')).toBeVisible()
    await expect(page.getByText(/所属租户的管理员/)).toHaveCount(0)
    expect(await accessibilityProblems(page)).toEqual([])
    await page.getByRole('button', { name: '退出登录' }).click()
    await page.waitForURL(/\/login$/)

    // The super administrator holds every platform right.
    await submitSignIn(page, service.initial.username, service.initial.password)
    await page.waitForURL(/\/change-initial-credentials/)
    await page.getByLabel('新登录账号').fill('chief_admin')
    await page.getByLabel('新密码', { exact: true }).fill('Chief-pass-1')
    await page.getByLabel('确认新密码').fill('Chief-pass-1')
    await page.getByRole('button', { name: '保存并进入工作台' }).click()
    await page.waitForURL((url) => url.pathname !== '/change-initial-credentials')
    await page.goto(`${service.url}/no-access`)
    await expect(page.getByRole('heading', { name: '暂无可打开的平台页面' })).toBeVisible()
    await expect(page.getByText('超级管理员已拥有全部平台权限，但这里没有可打开的页面')).toBeVisible()
    await expect(page.getByText(/联系超级管理员/)).toHaveCount(0)
    await screenshot(page, 'no-access-super-admin')
  })
})

test.describe('an ended session', () => {
  test('the next visit of a workspace page ends on the sign-in page with the amber line', async ({ page }) => {
    await openLogin(page, service)
    await submitSignIn(page, 'bridge', PASSWORD)
    await page.waitForURL(/\/select-workspace/)
    await page.getByRole('button', { name: '进入平台后台' }).click()
    await page.waitForURL(/\/no-access$/)

    await service.admin('revoke-sessions', 'bridge')
    await page.getByRole('button', { name: '切换工作空间' }).click()

    await page.waitForURL(/\/login\?/)
    expect(new URL(page.url()).searchParams.get('expired')).toBe('1')
    await expect(page.getByText('登录已失效，请重新登录')).toBeVisible()
    await expect(page.getByRole('button', { name: '若租户或账号已停用，请联系所属租户或超级管理员' })).toBeVisible()
    await expect(page.getByRole('combobox', { name: '登录账号' })).toBeVisible()
  })

  test('a reload of a workspace address after the session ended opens the sign-in page with that address', async ({
    page,
  }) => {
    await signInThroughForm(page, service, 'starriver', PASSWORD)
    await service.admin('revoke-sessions', 'starriver')
    await page.goto(`${service.url}/workbench`)
    await page.waitForURL(/\/login\?/)
    expect(new URL(page.url()).searchParams.get('redirect')).toBe('/workbench')
    await expect(page.getByRole('combobox', { name: '登录账号' })).toBeVisible()
  })
})
