// The account page against the real service with a seeded tenant: filters, tabs and a saved view narrow the list
// and survive a reload; a header sorts; a batch price change on ticked rows moves the figures; the export
// downloads a workbook that a spreadsheet reader opens. Every state is checked with axe.
import { execFile } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { expect, test, type Browser, type Page } from '@playwright/test'
import { accessibilityProblems } from '../support/axe'
import { startService, type Service } from '../support/service'
import { signInThroughForm } from '../sign-in/support'
import { SCREENSHOTS } from '../sign-in/support'

const PASSWORD = 'Inventory-Passw0rd!'
let service: Service
let tenantCode = ''

async function signedIn(browser: Browser, username: string, path: string, width = 1440, height = 900): Promise<Page> {
  const context = await browser.newContext({ locale: 'zh-CN', timezoneId: 'Asia/Shanghai', viewport: { width, height } })
  const page = await context.newPage()
  await signInThroughForm(page, service, username, PASSWORD)
  await page.goto(`${service.url}${path}`)
  return page
}

async function call(page: Page, method: string, path: string, body?: unknown) {
  return page.evaluate(
    async ({ method, path, body }) => {
      const response = await fetch(`/api/v1${path}`, {
        method,
        headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      })
      return { status: response.status, body: (await response.json().catch(() => null)) as Record<string, unknown> }
    },
    { method, path, body },
  )
}

async function expectAccessible(page: Page) {
  expect(await accessibilityProblems(page, { exclude: ['header[data-drag-region]', 'nav[aria-label="侧边栏"]'] })).toEqual([])
}

async function screenshot(page: Page, name: string) {
  mkdirSync(SCREENSHOTS, { recursive: true })
  await page.emulateMedia({ reducedMotion: 'reduce' })
  await page.screenshot({ path: join(SCREENSHOTS, `${name}.png`) })
}

const table = (page: Page) => page.getByRole('table', { name: '账号数据' })
const bodyRows = (page: Page) => table(page).locator('tbody tr')
const summary = (page: Page) => page.getByLabel('库存汇总')
const pills = (page: Page) => page.getByRole('group', { name: '筛选条件' })

test.beforeAll(async ({ browser }) => {
  service = await startService()
  await service.admin(
    'create-platform-user',
    'catalogops',
    PASSWORD,
    '--name',
    '目录运营',
    '--permissions',
    'platform.catalog.view,platform.catalog.manage,platform.attributes.view,platform.attributes.manage',
  )
  const created = JSON.parse(
    await service.admin('create-tenant', '星河游戏工作室', 'starboss', PASSWORD, '--contact', '林经理', '--phone', '13800000000'),
  ) as { code: string }
  tenantCode = created.code

  const operator = await signedIn(browser, 'catalogops', '/games')
  const game = await call(operator, 'POST', '/games', {
    name: '王者荣耀',
    vendor: '腾讯',
    accountTypes: [
      { code: 'QQ', name: '安卓QQ' },
      { code: 'WX', name: '安卓微信' },
    ],
  })
  expect(game.status).toBe(201)
  expect((await call(operator, 'POST', '/games', { name: '和平精英', vendor: '腾讯' })).status).toBe(201)
  await operator.context().close()

  const boss = await signedIn(browser, 'starboss', '/workbench')
  for (const [type, id, label] of [
    ['distribution_tag', 'fine', '精品'],
    ['account_tag', 'best', '优质库存'],
    ['recovery_channel', 'own', '自营渠道'],
  ])
    expect((await call(boss, 'POST', '/dictionary-items', { type, id, label, enabled: true })).status).toBe(200)
  await boss.context().close()

  await service.admin('seed-inventory', tenantCode, '60', '--created-by', 'starboss', '--seed', '3')
})
test.afterAll(async () => {
  await service?.stop()
})
test.describe.configure({ mode: 'serial' })

test('the list with its figures; filters, a tab and a saved view narrow it and survive a reload', async ({ browser }) => {
  const page = await signedIn(browser, 'starboss', '/accounts')
  await expect(page).toHaveURL(/\/accounts\?tab=manage$/)
  await expect(bodyRows(page).first()).toBeVisible()
  await expect(summary(page)).toContainText('库存报价')
  await expect(summary(page)).toContainText('待上架')
  await expectAccessible(page)
  await screenshot(page, 'inventory-list-1440')

  // The stock tab shows 待上架 and 已上架 only.
  for (const other of ['出售中', '已售出', '售后中']) await expect(table(page).getByText(other, { exact: true })).toHaveCount(0)

  // The command box: a game from its suggestions.
  const command = page.getByRole('combobox', { name: '输入筛选条件' })
  await command.fill('王者')
  await expect(page.getByRole('listbox', { name: '条件联想' })).toBeVisible()
  await expectAccessible(page)
  await command.press('Enter')
  await expect(pills(page).getByRole('button', { name: '清除游戏' })).toBeVisible()
  await expect(table(page).locator('tbody tr').first()).toContainText('王者荣耀')
  await expect(table(page).getByText('和平精英')).toHaveCount(0)

  // The status row: only 待上架.
  await page.getByRole('group', { name: '账号状态筛选' }).getByRole('checkbox', { name: '已上架' }).uncheck()
  await expect(table(page).getByText('已上架', { exact: true })).toHaveCount(0)
  const narrowed = await page.getByRole('navigation', { name: '表格分页' }).innerText()

  // Saved as a view, then everything survives a reload.
  await page.getByRole('button', { name: '保存当前筛选' }).click()
  const name = page.getByRole('textbox').last()
  await name.fill('王者待上架')
  await name.press('Enter')
  await expect(page.getByRole('group', { name: '常用筛选' }).getByText('王者待上架')).toBeVisible()
  await page.reload()
  await expect(pills(page).getByRole('button', { name: '清除游戏' })).toBeVisible()
  await expect(page.getByRole('group', { name: '账号状态筛选' }).getByRole('checkbox', { name: '已上架' })).not.toBeChecked()
  await expect(page.getByRole('navigation', { name: '表格分页' })).toHaveText(narrowed)

  // Clearing and applying the view again.
  await pills(page).getByRole('button', { name: '清除游戏' }).click()
  await expect(table(page).getByText('和平精英').first()).toBeVisible()
  await page.getByRole('group', { name: '常用筛选' }).getByText('王者待上架').click()
  await expect(pills(page).getByRole('button', { name: '清除游戏' })).toBeVisible()

  // The recovery tab keeps filters of its own and offers all seven statuses.
  await page.getByRole('tab', { name: '回收管理' }).click()
  await expect(page).toHaveURL(/tab=recovery/)
  await expect(pills(page).getByRole('button', { name: '清除游戏' })).toHaveCount(0)
  await expect(page.getByRole('group', { name: '账号状态筛选' }).getByRole('checkbox', { name: '作废号' })).toBeVisible()
  await expectAccessible(page)

  // A link with filters lands on the tab they belong to and leaves only the tab in the address.
  await page.goto(`${service.url}/accounts?status=${encodeURIComponent('待上架')}&accountStatus=${encodeURIComponent('正常')}`)
  await expect(page).toHaveURL(/\/accounts\?tab=manage$/)
  await expect(page.getByText('账号状态：正常')).toBeVisible()
  await page.context().close()
})

test('sorting by a column asks the service and keeps the order', async ({ browser }) => {
  const page = await signedIn(browser, 'starboss', '/accounts')
  await expect(bodyRows(page).first()).toBeVisible()
  await page.getByRole('button', { name: '清空' }).first().click().catch(() => undefined)
  await table(page).getByRole('columnheader', { name: '编号' }).getByRole('button').click()
  const numbers = async () => (await table(page).locator('tbody tr td:nth-child(2)').allInnerTexts()).map((t) => t.trim())
  await expect.poll(async () => (await numbers())[0]).toMatch(/^A000/)
  const ascending = await numbers()
  expect([...ascending].sort()).toEqual(ascending)
  await table(page).getByRole('columnheader', { name: '编号' }).getByRole('button').click()
  await expect.poll(async () => (await numbers())[0] > ascending[0]).toBe(true)
  const descending = await numbers()
  expect([...descending].sort().reverse()).toEqual(descending)
  await page.reload()
  await expect.poll(async () => (await numbers())[0]).toBe(descending[0])
  await page.context().close()
})

test('a batch price change on ticked rows changes them and the figures', async ({ browser }) => {
  const page = await signedIn(browser, 'starboss', '/accounts')
  await expect(bodyRows(page).first()).toBeVisible()
  const before = await summary(page).innerText()
  await table(page).locator('tbody tr').nth(0).getByRole('checkbox').check()
  await table(page).locator('tbody tr').nth(1).getByRole('checkbox').check()
  await page.getByRole('button', { name: '批量操作' }).click()
  await page.getByRole('menuitem', { name: '改价' }).click()
  const dialog = page.getByRole('dialog', { name: '批量改价' })
  await expect(dialog).toContainText('仅修改明确勾选的 2 个账号，每项独立检查权限与版本')
  await dialog.getByLabel('数值').fill('88')
  await expectAccessible(page)
  await screenshot(page, 'inventory-batch-dialog')
  await dialog.getByRole('button', { name: '执行批量修改' }).click()
  await expect(dialog.getByText('成功 2 个')).toBeVisible()
  await dialog.getByRole('button', { name: '完成' }).click()
  await expect(table(page).getByText('88.00').first()).toBeVisible()
  await expect.poll(() => summary(page).innerText()).not.toBe(before)

  // By distribution tag with none chosen: refused before anything is sent.
  await page.getByRole('button', { name: '按分发标签改价' }).click()
  const byTag = page.getByRole('dialog', { name: '批量改价' })
  await expect(byTag.getByRole('radio', { name: '按分发标签' })).toBeChecked()
  await byTag.getByLabel('数值').fill('10')
  await byTag.getByRole('button', { name: '执行批量修改' }).click()
  await expect(byTag.getByText('请选择分发标签')).toBeVisible()
  await page.keyboard.press('Escape')
  await page.context().close()
})

test('the export downloads a workbook that opens', async ({ browser }) => {
  const page = await signedIn(browser, 'starboss', '/accounts', 1920, 1080)
  await expect(bodyRows(page).first()).toBeVisible()
  await screenshot(page, 'inventory-list-1920')
  await page.getByRole('button', { name: '导出 Excel' }).click()
  const dialog = page.getByRole('dialog', { name: '导出账号库存' })
  await expect(dialog.getByText('工作表预览')).toBeVisible()
  await expect(dialog).toContainText('汇总 · 1 条')
  await expect(dialog).toContainText('总报价 ¥180.00')
  await expectAccessible(page)
  await screenshot(page, 'inventory-export-dialog')
  const waiting = page.waitForEvent('download')
  await dialog.getByRole('button', { name: '下载 Excel' }).click()
  const download = await waiting
  expect(download.suggestedFilename()).toMatch(/^账号库存-\d{8}-\d{4}\.xlsx$/)
  const path = join(SCREENSHOTS, 'inventory-export.xlsx')
  await download.saveAs(path)
  const read = await promisify(execFile)('/usr/bin/python3', [
    '-c',
    'import sys, openpyxl; b = openpyxl.load_workbook(sys.argv[1]); print("|".join(ws.title + ":" + str(ws["A1"].value) + ":" + str(ws["A4"].value) for ws in b.worksheets))',
    path,
  ])
  expect(read.stdout.trim()).toMatch(/^王者荣耀:汇总 · \d+ 条:库存编号(\|和平精英:汇总 · \d+ 条:库存编号)?$|^和平精英:汇总 · \d+ 条:库存编号\|王者荣耀:汇总 · \d+ 条:库存编号$/)
  await page.context().close()
})
