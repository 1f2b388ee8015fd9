// The header's tools against the real service: the bell counts unread notices and open to-dos, a report link
// opens the inbox at its notice, and the login-machine status stops polling after a failure until "刷新".
import { test, expect, type Page } from '@playwright/test'
import { clickInPlace, openSignedIn, screenshot, startLayoutBench, type LayoutBench } from './support'

const tenantAdmin = { username: 'bellboss', password: 'Bell-Passw0rd!' }
let bench: LayoutBench
let tenantCode: string

test.beforeAll(async () => {
  bench = await startLayoutBench()
  const created = JSON.parse(
    await bench.service.admin('create-tenant', '铃铛测试游戏', tenantAdmin.username, tenantAdmin.password),
  )
  tenantCode = String(created.code)
})

test.afterAll(async () => {
  await bench?.close()
})

const bell = (page: Page) => page.locator('header').getByRole('button', { name: /^通知/ })
const sidebar = (page: Page) => page.getByRole('navigation', { name: '侧边栏' })

/** The to-do list belongs to a feature that is not written yet; the service answers an empty list until then. */
async function threeOpenTodos(page: Page) {
  await page.route('**/api/v1/workbench/todos', (route) =>
    route.fulfill({
      json: {
        todos: [
          { key: 'review', label: '待审核上架', count: 4, path: '/accounts' },
          { key: 'issues', label: '同步异常', count: 1, path: '/accounts' },
          { key: 'empty', label: '待回收', count: 0, path: '/accounts' },
          { key: 'orders', label: '售后待处理', count: 12, path: '/tasks' },
        ],
      },
    }),
  )
}

test('the bell adds unread notices and open to-dos, and shows 99+ above 99', async ({ browser }) => {
  await bench.service.admin('notify', tenantAdmin.username, '经营日报', '--report-type', 'daily', '--count', '10')
  await bench.service.admin('notify', tenantAdmin.username, '已读的周报', '--report-type', 'weekly', '--read', '1')
  const page = await openSignedIn(browser, bench, tenantAdmin, '/tasks', threeOpenTodos)
  await expect(bell(page)).toHaveAccessibleName('通知，10 条未读，3 项待办')
  await expect(page.getByTestId('bell-badge')).toHaveText('13')

  await bell(page).click()
  const popover = page.getByRole('dialog').filter({ has: page.getByRole('tab', { name: /通知/ }) })
  await expect(popover.getByRole('tab', { name: '待办 3' })).toBeVisible()
  await popover.getByRole('tab', { name: /待办/ }).click()
  await expect(popover.getByRole('button', { name: /待回收/ })).toHaveCount(0)
  await popover.getByRole('button', { name: /售后待处理/ }).click()
  await expect(popover).toBeHidden()

  await bench.service.admin('notify', tenantAdmin.username, '经营周报', '--report-type', 'weekly', '--count', '110')
  // every page change reads the figures again
  await clickInPlace(sidebar(page).getByRole('link', { name: '账号管理' }))
  await expect(bell(page)).toHaveAccessibleName('通知，120 条未读，3 项待办')
  await expect(page.getByTestId('bell-badge')).toHaveText('99+')

  // the inbox pages by scrolling and never repeats a notice
  await bell(page).click()
  await page.getByRole('button', { name: '查看全部' }).click()
  const inbox = page.getByRole('dialog', { name: '通知中心' })
  const rows = inbox.locator('[data-notice-id]')
  await expect(rows).toHaveCount(20)
  await expect(inbox.getByRole('tab', { name: '未读 120' })).toBeVisible()
  await inbox.getByTestId('notice-list').evaluate((list) => list.scrollTo(0, list.scrollHeight))
  await expect(rows).toHaveCount(40)
  const ids = await rows.evaluateAll((items) => items.map((item) => item.getAttribute('data-notice-id')))
  expect(new Set(ids).size).toBe(40)
  await expect(inbox.getByRole('heading', { name: '今天' })).toBeVisible()
  await screenshot(page, 'layout-notice-inbox')

  await inbox.getByRole('tab', { name: '已读' }).click()
  await expect(rows).toHaveCount(1)
  await expect(inbox.getByText('没有更多了')).toBeVisible()

  await inbox.getByRole('tab', { name: '全部' }).click()
  await inbox.getByRole('button', { name: '全部标为已读' }).click()
  await expect(inbox.getByRole('tab', { name: '未读 0' })).toBeVisible()
  await page.keyboard.press('Escape')
  await expect(inbox).toBeHidden()
  await expect(bell(page)).toHaveAccessibleName('通知，0 条未读，3 项待办')
  await page.context().close()
})

test('a report link opens the inbox at its notice, expanded and read, and the address loses the key', async ({
  browser,
}) => {
  await bench.service.admin(
    'notify',
    tenantAdmin.username,
    '十二月月报',
    '--report-type',
    'monthly',
    '--report-name',
    '经营月报',
    '--period',
    '2026年12月',
    '--body',
    '销售额 1,200 元\n利润 300 元',
  )
  const page = await openSignedIn(browser, bench, tenantAdmin, '/tasks')
  const newest = await page.evaluate(async () => {
    const answer = await fetch('/api/v1/notifications?page=1&pageSize=1&status=unread', {
      headers: { Accept: 'application/json' },
    })
    return ((await answer.json()) as { items: { id: string; title: string }[] }).items[0]
  })
  expect(newest.title).toBe('十二月月报')

  await page.goto(`${bench.url}/accounts?game=3&reportNotice=${encodeURIComponent(newest.id)}`)
  await expect(page).toHaveURL(/\/accounts\?game=3$/)
  const inbox = page.getByRole('dialog', { name: '通知中心' })
  const row = inbox.locator(`[data-notice-id="${newest.id}"]`)
  await expect(row.getByRole('button', { name: /十二月月报/ })).toHaveAttribute('aria-expanded', 'true')
  await expect(row.getByTestId('notice-body')).toHaveText(/销售额 1,200 元\s+利润 300 元/)
  await expect(row.getByText('2026年12月 · 刚刚')).toBeVisible()
  await expect(page.getByText('注册页面路由')).toBeHidden()
  await screenshot(page, 'layout-notice-expanded')
  // expanding marked it read on the service
  await expect
    .poll(() =>
      page.evaluate(async (id) => {
        const answer = await fetch('/api/v1/notifications?page=1&pageSize=50&status=unread', {
          headers: { Accept: 'application/json' },
        })
        return ((await answer.json()) as { items: { id: string }[] }).items.some((item) => item.id === id)
      }, newest.id),
    )
    .toBe(false)
  await row.getByRole('button', { name: '收起' }).click()
  await expect(row.getByTestId('notice-body')).toHaveCount(0)
  await page.context().close()
})

test('the login-machine status pauses after a failure and resumes on "刷新"', async ({ browser }) => {
  await bench.service.admin('set-agent', tenantCode, '--device', 'PC-前台', '--user', '张三', '--version', '2.3.1')
  const page = await openSignedIn(browser, bench, tenantAdmin, '/tasks', (page) => page.clock.install())
  const status = page.getByTestId('agent-status')
  await expect(status).toHaveAccessibleName('登录机：在线')

  let reads = 0
  page.on('request', (request) => {
    if (request.url().endsWith('/api/v1/agents/current')) reads += 1
  })
  await page.route('**/api/v1/agents/current', (route) => route.abort('connectionrefused'))
  await page.clock.runFor(10_000)
  await expect.poll(() => reads).toBe(1)
  await page.clock.runFor(60_000)
  expect(reads).toBe(1)
  // the last status stays
  await expect(status).toHaveAccessibleName('登录机：在线')

  await page.unroute('**/api/v1/agents/current')
  await bench.service.admin(
    'set-agent',
    tenantCode,
    '--device',
    'PC-前台',
    '--user',
    '张三',
    '--seen-seconds-ago',
    '600',
  )
  await status.click()
  await page.getByRole('button', { name: '刷新登录机状态' }).click()
  await page.clock.runFor(500)
  await expect(status).toHaveAccessibleName('登录机：离线')
  await expect(page.getByText('上次在线')).toBeVisible()
  await expect(page.getByRole('button', { name: '打开登录机' })).toBeVisible()
  const afterRefresh = reads
  await page.clock.runFor(10_000)
  await expect.poll(() => reads).toBe(afterRefresh + 1)
  await page.context().close()
})
