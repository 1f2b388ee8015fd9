// The frame against the real service: kept pages keep their state and scroll, hub pages are rebuilt, a running
// dialog save holds the user on the page, quick search finds menus by pinyin, and both frames look right.
import { test, expect, type Page } from '@playwright/test'
import { clickInPlace, openSignedIn, screenshot, startLayoutBench, type LayoutBench } from './support'

const tenantAdmin = { username: 'layoutboss', password: 'Layout-Passw0rd!' }
const platformUser = { username: 'layoutops', password: 'Layout-Ops-Passw0rd!' }

let bench: LayoutBench

test.beforeAll(async () => {
  bench = await startLayoutBench()
  const created = JSON.parse(
    await bench.service.admin(
      'create-tenant',
      '澄星测试游戏',
      tenantAdmin.username,
      tenantAdmin.password,
      '--contact',
      '林经理',
      '--phone',
      '13800000000',
    ),
  )
  const tenant = String(created.tenantId ?? created.id ?? created.tenant?.id ?? created.code ?? '')
  await bench.service.admin(
    'create-platform-user',
    platformUser.username,
    platformUser.password,
    '--name',
    '平台运营',
    '--permissions',
    'platform.tenants.view,platform.accounts.view,platform.tasks.view,platform.catalog.view,platform.attributes.view,platform.channels.view,platform.operation-logs.view,platform.slow-sql.view,platform.users.view,platform.settings.view',
    '--tenant',
    tenant,
    '--role',
    'tenant_admin',
  )
})

test.afterAll(async () => {
  await bench?.close()
})

const sidebar = (page: Page) => page.getByRole('navigation', { name: '侧边栏' })
const builds = (page: Page) => page.evaluate(() => ({ ...window.standInBuilds }))

test('kept pages keep their filters, scroll and own route; hub pages are built again on every visit', async ({
  browser,
}) => {
  const page = await openSignedIn(browser, bench, tenantAdmin, '/accounts?game=12')
  const accounts = page.locator('[data-kept-page="/accounts"]')
  await accounts.getByRole('textbox', { name: '筛选' }).fill('王者荣耀')
  await page.evaluate(() => window.scrollTo(0, 900))
  await expect.poll(() => page.evaluate(() => window.scrollY)).toBe(900)

  await clickInPlace(sidebar(page).getByRole('link', { name: '任务中心' }))
  await expect(page).toHaveURL(/\/tasks$/)
  await expect(page.getByRole('region', { name: '任务中心' })).toBeVisible()
  expect(await page.evaluate(() => window.scrollY)).toBe(0)
  // the hidden page lives on with its own route and knows it is hidden
  await expect(accounts).toBeHidden()
  await expect(accounts.getByTestId('frozen-route')).toHaveText('/accounts?game=12')
  await expect(accounts.getByTestId('active')).toHaveText('隐藏')
  await page.evaluate(() => window.scrollTo(0, 300))

  await clickInPlace(sidebar(page).getByRole('link', { name: '账号管理' }))
  await expect(accounts.getByRole('textbox', { name: '筛选' })).toHaveValue('王者荣耀')
  expect(await page.evaluate(() => window.scrollY)).toBe(900)
  await expect(accounts.getByTestId('active')).toHaveText('显示中')
  await expect(accounts.getByTestId('frozen-route')).toHaveText('/accounts')

  await clickInPlace(sidebar(page).getByRole('link', { name: '任务中心' }))
  await expect(page.getByRole('region', { name: '任务中心' })).toBeVisible()
  expect(await page.evaluate(() => window.scrollY)).toBe(300)

  // the personal hub's page is not kept
  await page.getByRole('button', { name: '用户菜单' }).click()
  await page.getByRole('menuitem', { name: '我的资料' }).click()
  const profile = page.getByRole('region', { name: '我的资料' })
  await profile.getByRole('textbox', { name: '筛选' }).fill('临时内容')
  await expect(sidebar(page).getByRole('link', { name: '个人中心' })).toHaveAttribute('aria-current', 'page')
  await clickInPlace(sidebar(page).getByRole('link', { name: '账号管理' }))
  await expect(accounts).toBeVisible()
  await clickInPlace(sidebar(page).getByRole('link', { name: '个人中心' }))
  await expect(page.getByRole('region', { name: '我的资料' }).getByRole('textbox', { name: '筛选' })).toHaveValue('')
  const counts = await builds(page)
  expect(counts['账号管理']).toBe(1)
  expect(counts['任务中心']).toBe(1)
  expect(counts['我的资料']).toBe(2)
  await page.context().close()
})

test('a running dialog save keeps the user on the page and disables signing out', async ({ browser }) => {
  const page = await openSignedIn(browser, bench, tenantAdmin, '/tasks')
  await clickInPlace(sidebar(page).getByRole('link', { name: '账号管理' }))
  await page.getByRole('region', { name: '账号管理' }).getByRole('button', { name: '编辑资料' }).click()
  const dialog = page.getByRole('dialog', { name: '编辑资料' })
  await dialog.getByRole('button', { name: '保存' }).click()
  await expect(dialog.getByRole('button', { name: '保存' })).toHaveAttribute('aria-busy', 'true')

  // the modal dialog covers the sidebar, so the click is delivered to the link itself; the way back is refused too
  await page.locator('nav a[href="/tasks"]').dispatchEvent('click')
  await page.goBack()
  await page.waitForTimeout(300)
  await expect(page).toHaveURL(/\/accounts$/)
  await expect(dialog).toBeVisible()
  // the header sits under the dialog's overlay, so it is found by its label rather than its role
  await expect(page.locator('header [aria-label="用户菜单"]')).toBeDisabled()

  await page.evaluate(() => window.finishSave())
  await expect(dialog).toBeHidden()
  await sidebar(page).getByRole('link', { name: '任务中心' }).click()
  await expect(page).toHaveURL(/\/tasks$/)
  await page.context().close()
})

test('Ctrl-K finds menu entries by pinyin initials and full spelling, the exact label first', async ({ browser }) => {
  const page = await openSignedIn(browser, bench, tenantAdmin, '/tasks')
  await page.getByRole('region', { name: '任务中心' }).getByRole('textbox', { name: '筛选' }).focus()
  await page.keyboard.press('Control+k')
  const dialog = page.getByRole('dialog', { name: '快速搜索' })
  const search = dialog.getByRole('combobox', { name: '搜索' })
  await expect(search).toBeFocused()
  // the empty query shows the recent pages
  await expect(dialog.getByRole('group', { name: '最近访问' }).getByRole('option', { name: /任务中心/ })).toBeVisible()

  const menus = dialog.getByRole('group', { name: '菜单' })
  await search.fill('zh gl')
  await expect(menus.getByRole('option').first()).toContainText('账号管理')
  await search.fill('zhanghaoguanli')
  await expect(menus.getByRole('option')).toHaveText([/账号管理/])
  await search.fill('rw')
  await expect(menus.getByRole('option').first()).toContainText('任务中心')
  // the menus hold no two labels where one contains the other, so ordering against other matches is a unit test;
  // here the named entry must lead its group
  await search.fill('安全')
  await expect(menus.getByRole('option').first()).toContainText('安全')

  await search.fill('zh gl')
  await search.press('ArrowDown')
  await search.press('ArrowUp')
  await search.press('Enter')
  await expect(dialog).toBeHidden()
  await expect(page).toHaveURL(/\/accounts$/)

  await page.keyboard.press('Control+k')
  await expect(dialog).toBeVisible()
  await page.keyboard.press('Control+k')
  await expect(dialog).toBeHidden()
  await page.context().close()
})

test('screenshots of both frames, sidebar expanded and collapsed', async ({ browser }) => {
  const tenant = await openSignedIn(browser, bench, tenantAdmin, '/accounts')
  await expect(tenant.getByRole('region', { name: '账号管理' })).toBeVisible()
  await screenshot(tenant, 'layout-tenant-expanded')
  await tenant.getByRole('button', { name: '切换侧边栏' }).click()
  await expect(tenant.getByTestId('sidebar')).toHaveAttribute('data-collapsed', 'true')
  await tenant.mouse.move(900, 500)
  await screenshot(tenant, 'layout-tenant-collapsed')
  // resting on the collapsed sidebar widens it over the page
  await tenant.mouse.move(20, 300)
  await expect(tenant.getByRole('navigation', { name: '侧边栏' })).toHaveCSS('width', '224px')
  await screenshot(tenant, 'layout-tenant-collapsed-hover')
  await tenant.mouse.move(900, 500)
  await expect(tenant.getByRole('navigation', { name: '侧边栏' })).toHaveCSS('width', '56px')
  await tenant.keyboard.press('Control+k')
  await tenant.getByRole('combobox', { name: '搜索' }).fill('zh')
  await screenshot(tenant, 'layout-tenant-quick-search')
  await tenant.keyboard.press('Escape')
  // inside the desktop host on macOS the header leaves room for the window buttons
  const header = tenant.locator('header[data-drag-region]')
  await expect(header).not.toHaveCSS('padding-left', '88px')
  await tenant.evaluate(() => document.body.setAttribute('data-platform', 'macos'))
  await expect(header).toHaveCSS('padding-left', '88px')
  // the state survives a reload
  await tenant.reload()
  await expect(tenant.getByTestId('sidebar')).toHaveAttribute('data-collapsed', 'true')
  expect(await tenant.evaluate(() => localStorage.getItem('__sidebar_collapsed_state'))).toBe(
    '{"leading":true,"trailing":false}',
  )
  await tenant.context().close()

  const platform = await openSignedIn(browser, bench, platformUser, '/')
  await expect(platform).toHaveURL(/\/tenants$/)
  await expect(platform.getByRole('region', { name: '租户管理' })).toBeVisible()
  await screenshot(platform, 'layout-platform-expanded')
  await platform.getByRole('button', { name: '切换侧边栏' }).click()
  await platform.mouse.move(900, 500)
  await screenshot(platform, 'layout-platform-collapsed')
  await platform.context().close()
})
