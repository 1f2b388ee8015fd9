// The table, filter bar and saved views on a test-only page against the real service: saved views live in the
// service, so they survive a reload and show up in a second browser, their drag order is stored too, and a
// 500-row page stays whole while only its visible rows are in the document.
import { createServer as createNetServer } from 'node:net'
import { fileURLToPath } from 'node:url'
import { test, expect, type Browser, type Page } from '@playwright/test'
import { createServer, type ViteDevServer } from 'vite'
import { startService, type Service } from '../support/service'

const tenantAdmin = { username: 'viewsboss', password: 'Views-Passw0rd!' }

let service: Service
let vite: ViteDevServer
let pageUrl: string

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createNetServer()
    server.once('error', fail)
    server.listen(0, '127.0.0.1', () => {
      const address = server.address()
      server.close(() => done(typeof address === 'object' && address ? address.port : 0))
    })
  })
}

test.beforeAll(async () => {
  service = await startService()
  await service.admin('create-tenant', '常用筛选测试公司', tenantAdmin.username, tenantAdmin.password)
  const port = await freePort()
  vite = await createServer({
    configFile: fileURLToPath(new URL('./vite.config.ts', import.meta.url)),
    server: { host: '127.0.0.1', port, strictPort: true, proxy: { '/api/v1': { target: service.url } } },
  })
  await vite.listen()
  pageUrl = `http://127.0.0.1:${port}/`
})

test.afterAll(async () => {
  await vite?.close()
  await service?.stop()
})

async function openSignedIn(browser: Browser): Promise<Page> {
  const context = await browser.newContext({ locale: 'zh-CN' })
  const page = await context.newPage()
  await page.goto(pageUrl)
  await expect(page.getByRole('searchbox', { name: '搜索编号' })).toBeVisible()
  await page.evaluate(({ username, password }) => window.tablePage.signIn(username, password), tenantAdmin)
  await page.reload()
  await expect(page.getByRole('group', { name: '常用筛选' })).toBeVisible()
  return page
}

const pills = (page: Page) => page.getByRole('group', { name: '常用筛选' }).locator('li > button[aria-pressed]')

async function saveView(page: Page, search: string, name: string) {
  await page.getByRole('searchbox', { name: '搜索编号' }).fill(search)
  await expect(page.getByRole('table', { name: '账号列表' }).getByRole('row').nth(1)).toContainText(search)
  await page.getByRole('button', { name: '保存当前筛选' }).click()
  const field = page.getByLabel('常用筛选名称')
  await expect(field).toHaveValue(search)
  await field.fill(name)
  await page.getByRole('button', { name: '保存', exact: true }).click()
  await expect(page.getByText(`已保存常用筛选「${name}」`)).toBeVisible()
}

test('saved views survive a reload and a second browser, and a drag reorder persists', async ({ browser }) => {
  const first = await openSignedIn(browser)
  await expect(pills(first)).toHaveCount(0)

  await saveView(first, 'NO-12', '十二号')
  // The new view is active; clicking it again un-applies it and the page resets its filters.
  await pills(first).filter({ hasText: '十二号' }).click()
  await expect(first.getByRole('searchbox', { name: '搜索编号' })).toHaveValue('')
  await saveView(first, 'NO-3', '三号')
  await expect(pills(first)).toHaveText(['十二号', '三号'])

  // The filters are applied from the stored view after a reload.
  await first.reload()
  await expect(pills(first)).toHaveText(['十二号', '三号'])
  await pills(first).filter({ hasText: '十二号' }).click()
  await expect(first.getByRole('searchbox', { name: '搜索编号' })).toHaveValue('NO-12')
  await expect(pills(first).filter({ hasText: '十二号' })).toHaveAttribute('aria-pressed', 'true')

  // Drag the first pill behind the second.
  const source = pills(first).filter({ hasText: '十二号' })
  const target = pills(first).filter({ hasText: '三号' })
  const from = (await source.boundingBox())!
  const to = (await target.boundingBox())!
  const stored = first.waitForResponse(
    (answer) => answer.url().endsWith('/api/v1/navigation/account-views') && answer.request().method() === 'PUT',
  )
  await first.mouse.move(from.x + from.width / 2, from.y + from.height / 2)
  await first.mouse.down()
  await first.mouse.move(from.x + from.width / 2 + 5, from.y + from.height / 2, { steps: 3 })
  await first.mouse.move(to.x + to.width - 4, to.y + to.height / 2, { steps: 12 })
  await first.mouse.up()
  expect((await stored).status()).toBe(200)
  await expect(pills(first)).toHaveText(['三号', '十二号'])

  await first.reload()
  await expect(pills(first)).toHaveText(['三号', '十二号'])

  // Another browser signed in as the same user sees the same views in the same order.
  const second = await openSignedIn(browser)
  await expect(pills(second)).toHaveText(['三号', '十二号'])
  await pills(second).filter({ hasText: '三号' }).click()
  await expect(second.getByRole('searchbox', { name: '搜索编号' })).toHaveValue('NO-3')
  await expect(second.getByRole('table', { name: '账号列表' })).toContainText('NO-300')

  await first.context().close()
  await second.context().close()
})

test('a 500-row page scrolls to its last row, sorts in Chinese order and pins the code column', async ({ page }) => {
  await page.goto(pageUrl)
  const table = page.getByRole('table', { name: '账号列表' })
  await page.getByRole('combobox', { name: '每页条数' }).selectOption({ label: '500 条/页' })
  await expect(table).toHaveAttribute('aria-rowcount', '501')
  await expect(page.getByRole('navigation', { name: '表格分页' })).toContainText('共500条')

  const box = table.locator('xpath=..')
  await box.evaluate((element) => element.scrollTo(0, element.scrollHeight))
  await expect(table.getByRole('row', { name: /NO-500 / })).toBeVisible()

  await table.getByRole('button', { name: '游戏' }).click()
  await expect(page.getByRole('columnheader', { name: '游戏' })).toHaveAttribute('aria-sort', 'ascending')
  await box.evaluate((element) => element.scrollTo(0, 0))
  // 和平精英 (he) < 王者荣耀 (wang) < 英雄联盟 (ying) < 原神 (yuan)
  await expect(table.getByRole('row').nth(1)).toContainText('和平精英')

  await box.evaluate((element) => element.scrollTo(element.scrollWidth, 0))
  const pinned = table.getByRole('row').nth(1).getByRole('cell').nth(1)
  await expect(pinned).toHaveCSS('position', 'sticky')
  expect((await pinned.boundingBox())!.x).toBeLessThan(200)
})
