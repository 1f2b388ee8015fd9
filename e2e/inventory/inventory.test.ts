// The account page against the real service with a seeded tenant: filters, tabs and a saved view narrow the list
// and survive a reload; a header sorts; a batch price change on ticked rows moves the figures by exactly what
// changed; the row actions, the detail link and the inline note work by keyboard; the export downloads a workbook
// that an independent spreadsheet reader opens with the same counts and sums as the list. Every state is checked
// with axe.
import { execFile } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { expect, test, type Browser, type Page } from '@playwright/test'
import { accessibilityProblems } from '../support/axe'
import { pageCall, startService, type Service } from '../support/service'
import { signInThroughForm } from '../sign-in/support'
import { SCREENSHOTS } from '../sign-in/support'
import { addCatalogOperator } from '../catalog/support'

const PASSWORD = 'Inventory-Passw0rd!'
let service: Service
let tenantCode = ''

async function signedIn(browser: Browser, username: string, path: string, width = 1440, height = 900): Promise<Page> {
  const context = await browser.newContext({
    locale: 'zh-CN',
    timezoneId: 'Asia/Shanghai',
    viewport: { width, height },
    permissions: ['clipboard-read', 'clipboard-write'],
  })
  const page = await context.newPage()
  await signInThroughForm(page, service, username, PASSWORD)
  await page.goto(`${service.url}${path}`)
  return page
}

const call = pageCall

async function expectAccessible(page: Page) {
  expect(
    await accessibilityProblems(page, { exclude: ['header[data-drag-region]', 'nav[aria-label="侧边栏"]'] }),
  ).toEqual([])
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
const statusRow = (page: Page) => page.getByRole('group', { name: '账号状态筛选' })

/** The pager's "共{n}条". */
async function shownTotal(page: Page): Promise<number> {
  const text = await page
    .getByRole('navigation', { name: '表格分页' })
    .getByText(/^共\d+条$/)
    .innerText()
  return Number(/\d+/.exec(text)?.[0])
}
/** A figure of the summary line, by its label ("库存报价" → "27628.00"). */
async function figure(page: Page, label: string): Promise<string> {
  const entry = summary(page)
    .locator('div')
    .filter({ has: page.locator('dt', { hasText: new RegExp(`^${label}$`) }) })
  return (await entry.locator('dd').innerText()).replace(/\s*(元|天)$/, '').trim()
}
const cents = (amount: string | null | undefined) => (amount ? Math.round(Number(amount) * 100) : 0)

interface Row {
  id: string
  number: string
  version: number
  sellingPrice: string | null
  accountStatus: string
  notes: string
  gameName: string
}
interface Listed {
  items: Row[]
  total: number
  totalSellingPrice: string
}
async function accounts(page: Page, query: Record<string, string>): Promise<Listed> {
  const answer = await call(page, 'GET', `/game-accounts?${new URLSearchParams(query).toString()}`)
  expect(answer.status).toBe(200)
  return answer.body as unknown as Listed
}
async function accountByNumber(page: Page, number: string): Promise<Row> {
  const found = await accounts(page, { q: number, statuses: 'all' })
  const row = found.items.find((item) => item.number === number)
  expect(row, number).toBeTruthy()
  return row as Row
}
/** The account numbers of the table's rows, top to bottom. */
const rowNumbers = async (page: Page) =>
  (await bodyRows(page).locator('td:nth-child(2)').allInnerTexts()).map((text) => text.trim())

test.beforeAll(async ({ browser }) => {
  service = await startService()
  await addCatalogOperator(service, { password: PASSWORD })
  const created = JSON.parse(
    await service.admin(
      'create-tenant',
      '星河游戏工作室',
      'starboss',
      PASSWORD,
      '--contact',
      '林经理',
      '--phone',
      '13800000000',
    ),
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

test('the list with its figures; filters, a tab and a saved view narrow it and survive a reload', async ({
  browser,
}) => {
  const page = await signedIn(browser, 'starboss', '/accounts')
  await expect(page).toHaveURL(/\/accounts\?tab=manage$/)
  await expect(bodyRows(page).first()).toBeVisible()
  await expect(summary(page)).toContainText('库存报价')
  const everything = await shownTotal(page)
  // The stock tab asks for 待上架 and 已上架; the summary's status counts ignore the status filter and so add up to
  // the whole inventory.
  const stock = await accounts(page, { statuses: '待上架,已上架' })
  expect(everything).toBe(stock.total)
  expect(Number(await figure(page, '待上架')) + Number(await figure(page, '已上架'))).toBe(everything)
  const seven = ['待上架', '已上架', '出售中', '已售出', '售后中', '问题号', '作废号']
  let counted = 0
  for (const status of seven) counted += Number(await figure(page, status))
  expect(counted).toBe((await accounts(page, { statuses: 'all' })).total)
  expect(await figure(page, '库存报价')).toBe(stock.totalSellingPrice)
  for (const other of ['出售中', '已售出', '售后中'])
    await expect(table(page).getByText(other, { exact: true })).toHaveCount(0)
  await expectAccessible(page)
  await screenshot(page, 'inventory-list-1440')

  // The command box by keyboard: a game from its suggestions.
  const command = page.getByRole('combobox', { name: '输入筛选条件' })
  await command.focus()
  await page.keyboard.type('王者')
  await expect(page.getByRole('listbox', { name: '条件联想' })).toBeVisible()
  await expectAccessible(page)
  await page.keyboard.press('Enter')
  await expect(pills(page).getByRole('button', { name: '清除游戏' })).toBeVisible()
  await expect(bodyRows(page).first()).toContainText('王者荣耀')
  await expect(table(page).getByText('和平精英')).toHaveCount(0)

  // A typed price range, then Backspace on the empty input takes the last condition away again.
  await page.keyboard.type('100-500')
  await expect(page.getByRole('option', { name: /报价 100 ~ 500/ })).toBeVisible()
  await page.keyboard.press('Enter')
  await expect(pills(page).getByRole('button', { name: '清除报价' })).toBeVisible()
  const priced = await shownTotal(page)
  await page.keyboard.press('Backspace')
  await expect(pills(page).getByRole('button', { name: '清除报价' })).toHaveCount(0)
  await expect.poll(() => shownTotal(page)).toBeGreaterThanOrEqual(priced)

  // The status row: only 待上架; unchecking the last one is refused.
  await statusRow(page).getByRole('checkbox', { name: '已上架' }).uncheck()
  await expect(table(page).getByText('已上架', { exact: true })).toHaveCount(0)
  await statusRow(page).getByRole('checkbox', { name: '待上架' }).click()
  await expect(page.getByText('至少保留一个状态')).toBeVisible()
  await expect(statusRow(page).getByRole('checkbox', { name: '待上架' })).toBeChecked()
  await expect.poll(() => shownTotal(page)).toBeLessThan(everything)
  const narrowed = await shownTotal(page)

  // Saved as a view, then everything survives a reload.
  await page.getByRole('button', { name: '保存当前筛选' }).click()
  const name = page.getByLabel('常用筛选名称')
  await name.fill('王者待上架')
  await expectAccessible(page)
  await name.press('Enter')
  await expect(page.getByRole('group', { name: '常用筛选' }).getByText('王者待上架')).toBeVisible()
  await page.reload()
  await expect(pills(page).getByRole('button', { name: '清除游戏' })).toBeVisible()
  await expect(statusRow(page).getByRole('checkbox', { name: '已上架' })).not.toBeChecked()
  await expect.poll(() => shownTotal(page)).toBe(narrowed)

  // Clearing, then applying the view again.
  await pills(page).getByRole('button', { name: '清除游戏' }).click()
  await expect(table(page).getByText('和平精英').first()).toBeVisible()
  await page.getByRole('group', { name: '常用筛选' }).getByText('王者待上架').click()
  await expect(pills(page).getByRole('button', { name: '清除游戏' })).toBeVisible()
  await expect.poll(() => shownTotal(page)).toBe(narrowed)

  // The recovery tab keeps filters of its own and offers all seven statuses.
  await page.getByRole('tab', { name: '回收管理' }).click()
  await expect(page).toHaveURL(/tab=recovery/)
  await expect(pills(page).getByRole('button', { name: '清除游戏' })).toHaveCount(0)
  await expect(statusRow(page).getByRole('checkbox', { name: '作废号' })).toBeVisible()
  await expectAccessible(page)
  await page.getByRole('tab', { name: '库存管理' }).click()
  await expect(pills(page).getByRole('button', { name: '清除游戏' })).toBeVisible()

  // A link with filters lands on the tab they belong to and leaves only the tab in the address; a problem-account
  // link lands on the recovery tab.
  await page.goto(
    `${service.url}/accounts?status=${encodeURIComponent('待上架')}&accountStatus=${encodeURIComponent('正常')}`,
  )
  await expect(page).toHaveURL(/\/accounts\?tab=manage$/)
  await expect(pills(page).getByRole('button', { name: '清除账号状态' })).toBeVisible()
  await expect(pills(page)).toContainText('账号状态 正常')
  await expect(statusRow(page).getByRole('checkbox', { name: '待上架' })).toBeChecked()
  await expect(statusRow(page).getByRole('checkbox', { name: '已上架' })).not.toBeChecked()
  await page.goto(`${service.url}/accounts?accountStatus=${encodeURIComponent('问题号')}`)
  await expect(page).toHaveURL(/\/accounts\?tab=recovery$/)
  await page.context().close()
})

test('sorting by a column asks the service and keeps the order', async ({ browser }) => {
  const page = await signedIn(browser, 'starboss', '/accounts')
  await expect(bodyRows(page).first()).toBeVisible()
  const header = table(page).getByRole('columnheader', { name: '编号' }).getByRole('button')
  await header.click()
  await expect.poll(async () => (await rowNumbers(page))[0]).toMatch(/^A000/)
  const ascending = await rowNumbers(page)
  expect([...ascending].sort()).toEqual(ascending)
  // The first page in ascending order is the service's lowest numbers of the tab, not a sort of one page.
  const lowest = await accounts(page, {
    statuses: '待上架,已上架',
    sortBy: 'number',
    sortOrder: 'asc',
    page: '1',
    pageSize: '20',
  })
  expect(ascending).toEqual(lowest.items.map((item) => item.number))
  await header.click()
  await expect.poll(async () => (await rowNumbers(page))[0] > ascending[0]).toBe(true)
  const descending = await rowNumbers(page)
  expect([...descending].sort().reverse()).toEqual(descending)
  await page.reload()
  await expect.poll(async () => (await rowNumbers(page))[0]).toBe(descending[0])
  await page.context().close()
})

test('a batch price change on ticked rows changes them and the figures', async ({ browser }) => {
  const page = await signedIn(browser, 'starboss', '/accounts')
  await expect(bodyRows(page).first()).toBeVisible()
  const totalBefore = cents(await figure(page, '库存报价'))
  const [first, second] = (await rowNumbers(page)).slice(0, 2)
  const old = [await accountByNumber(page, first), await accountByNumber(page, second)]

  await bodyRows(page).nth(0).getByRole('checkbox').check()
  await bodyRows(page).nth(1).getByRole('checkbox').check()
  await expect(page.getByText('已选 2 条')).toBeVisible()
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

  // Both changed, each with a new version, and the stock price total moved by exactly the difference.
  for (const before of old) {
    const after = await accountByNumber(page, before.number)
    expect(after.sellingPrice).toBe('88.00')
    expect(after.version).toBeGreaterThan(before.version)
  }
  const expected = totalBefore - cents(old[0].sellingPrice) - cents(old[1].sellingPrice) + 2 * 8800
  await expect.poll(async () => cents(await figure(page, '库存报价'))).toBe(expected)
  await expect(page.getByText('已选 0 条')).toBeVisible()

  // By distribution tag with none chosen: refused before anything is sent.
  await page.getByRole('button', { name: '按分发标签改价' }).click()
  const byTag = page.getByRole('dialog', { name: '批量改价' })
  await expect(byTag.getByRole('radio', { name: '按分发标签' })).toBeChecked()
  await byTag.getByLabel('数值').fill('10')
  let sent = false
  page.on('request', (request) => {
    if (request.url().includes('/game-accounts/batch')) sent = true
  })
  await byTag.getByRole('button', { name: '执行批量修改' }).click()
  await expect(byTag.getByText('请选择分发标签')).toBeVisible()
  expect(sent).toBe(false)
  await page.keyboard.press('Escape')
  await expect(byTag).toBeHidden()
  await page.context().close()
})

test('row actions, the detail link and the inline note work by keyboard', async ({ browser }) => {
  const page = await signedIn(browser, 'starboss', '/accounts')
  await expect(bodyRows(page).first()).toBeVisible()
  const [first, second] = (await rowNumbers(page)).slice(0, 2)

  // The header's "录入账号" opens account entry.
  await page.getByRole('button', { name: '录入账号' }).click()
  await expect(page.getByRole('dialog', { name: '录入账号' })).toBeVisible()
  await page.keyboard.press('Escape')
  await expect(page.getByRole('dialog', { name: '录入账号' })).toBeHidden()

  // "详情" puts the account into the address; the dialog survives a reload and Escape takes it away again.
  const firstRow = bodyRows(page).filter({ hasText: first })
  await firstRow.getByRole('button', { name: '详情' }).focus()
  await page.keyboard.press('Enter')
  const detail = page.getByRole('dialog').filter({ hasText: first })
  await expect(detail).toBeVisible()
  await expect(page).toHaveURL(/accountId=/)
  await page.reload()
  await expect(page.getByRole('dialog').filter({ hasText: first })).toBeVisible()
  await expectAccessible(page)
  await page.keyboard.press('Escape')
  await expect(page.getByRole('dialog')).toHaveCount(0)
  await expect(page).toHaveURL(/\/accounts\?tab=manage$/)

  // "复制商品详情" copies the title, a blank line and the description.
  const stored = await call(page, 'GET', `/game-accounts/${(await accountByNumber(page, first)).id}`)
  const product = (stored.body as { account: { productTitle: string; productDescription: string } }).account
  await bodyRows(page).filter({ hasText: first }).getByRole('button', { name: '更多操作' }).focus()
  await page.keyboard.press('Enter')
  await expect(page.getByRole('menu')).toBeVisible()
  await page.getByRole('menuitem', { name: '复制商品详情' }).focus()
  await page.keyboard.press('Enter')
  await expect(page.getByText('已复制标题和描述')).toBeVisible()
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(
    `${product.productTitle}\n\n${product.productDescription}`,
  )

  // The inline note: Enter saves the trimmed text, Esc leaves the editor without saving.
  const noteOf = (number: string) =>
    bodyRows(page)
      .filter({ hasText: number })
      .getByRole('button', { name: /账号备注/ })
  await noteOf(first).focus()
  await page.keyboard.press('Enter')
  const editor = page.getByRole('textbox', { name: '填写账号备注，回车保存' })
  await expect(editor).toBeFocused()
  await editor.fill('  号主已换绑  ')
  await page.keyboard.press('Enter')
  await expect(page.getByText('已保存备注')).toBeVisible()
  await expect(noteOf(first)).toHaveAccessibleName('账号备注：号主已换绑')
  expect((await accountByNumber(page, first)).notes).toBe('号主已换绑')
  await noteOf(first).focus()
  await page.keyboard.press('Enter')
  await page.keyboard.type('不要保存')
  await page.keyboard.press('Escape')
  await expect(noteOf(first)).toHaveAccessibleName('账号备注：号主已换绑')

  // "标记问题号" from the row's menu: the account leaves the stock tab and counts as a problem account.
  const problemsBefore = Number(await figure(page, '问题号'))
  await bodyRows(page).filter({ hasText: second }).getByRole('button', { name: '更多操作' }).focus()
  await page.keyboard.press('Enter')
  await page.getByRole('menuitem', { name: '标记问题号' }).focus()
  await page.keyboard.press('Enter')
  const action = page.getByRole('dialog', { name: '标记问题号' })
  await expect(action).toContainText(second)
  await action.getByLabel('问题号理由').fill('号主找回')
  await expectAccessible(page)
  await action.getByRole('button', { name: '标记问题号' }).focus()
  await page.keyboard.press('Enter')
  await expect(action).toBeHidden()
  await expect(bodyRows(page).filter({ hasText: second })).toHaveCount(0)
  await expect.poll(async () => Number(await figure(page, '问题号'))).toBe(problemsBefore + 1)
  expect((await accountByNumber(page, second)).accountStatus).toBe('问题号')
  await page.context().close()
})

test('the export downloads a workbook that opens with the figures of the list', async ({ browser }) => {
  const page = await signedIn(browser, 'starboss', '/accounts', 1920, 1080)
  await expect(bodyRows(page).first()).toBeVisible()
  await screenshot(page, 'inventory-list-1920')
  const total = await shownTotal(page)
  await page.getByRole('button', { name: '导出 Excel' }).click()
  const dialog = page.getByRole('dialog', { name: '导出账号库存' })
  await expect(dialog).toContainText(`按当前筛选导出 ${total} 条账号，每个游戏一张工作表`)
  await expect(dialog.getByText('工作表预览')).toBeVisible()
  await expect(dialog).toContainText('汇总 · 1 条')
  await expect(dialog).toContainText('总报价 ¥180.00')
  await expectAccessible(page)
  await screenshot(page, 'inventory-export-dialog')
  const waiting = page.waitForEvent('download')
  await dialog.getByRole('button', { name: '下载 Excel' }).click()
  const download = await waiting
  await expect(page.getByText('已导出账号库存')).toBeVisible()
  expect(download.suggestedFilename()).toMatch(/^账号库存-\d{8}-\d{4}\.xlsx$/)
  const path = join(SCREENSHOTS, 'inventory-export.xlsx')
  await download.saveAs(path)

  // Read back by openpyxl: per sheet the summary, the title, the header and, in the 报价 column, the summary sum
  // against the rows and the list's own figures.
  const reader = [
    'import sys, json, openpyxl',
    'book = openpyxl.load_workbook(sys.argv[1])',
    'out = []',
    'for ws in book.worksheets:',
    '    header = [c.value for c in ws[4]]',
    '    col = header.index("报价") + 1',
    '    rows = [r for r in ws.iter_rows(min_row=5, values_only=True) if r[0]]',
    '    prices = [r[col - 1] or 0 for r in rows]',
    '    out.append({"title": ws.title, "summary": ws["A1"].value, "band": ws["A2"].value, "caption": ws["A3"].value,',
    '                "header": header, "sum": ws.cell(row=1, column=col).value, "rowsSum": round(sum(prices), 2),',
    '                "numbers": [r[0] for r in rows], "frozen": ws.freeze_panes})',
    'print(json.dumps(out, ensure_ascii=False))',
  ].join('\n')
  const read = await promisify(execFile)('/usr/bin/python3', ['-c', reader, path])
  const sheets = JSON.parse(read.stdout) as {
    title: string
    summary: string
    band: string
    caption: string
    header: string[]
    sum: number
    rowsSum: number
    numbers: string[]
    frozen: string
  }[]
  expect(sheets.map((s) => s.title).sort()).toEqual(['和平精英', '王者荣耀'].sort())
  const all = await accounts(page, { statuses: '待上架,已上架', pageSize: '100' })
  let exported = 0
  for (const sheet of sheets) {
    const ofGame = all.items.filter((item) => item.gameName === sheet.title)
    expect(sheet.summary).toBe(`汇总 · ${ofGame.length} 条`)
    expect(sheet.band).toBe(`账号库存 · ${sheet.title}`)
    expect(sheet.caption).toBe('库存明细')
    expect(sheet.header[0]).toBe('库存编号')
    expect(sheet.frozen).toBe('A2')
    expect(sheet.numbers.sort()).toEqual(ofGame.map((item) => item.number).sort())
    expect(Math.round(sheet.sum * 100)).toBe(Math.round(sheet.rowsSum * 100))
    expect(Math.round(sheet.sum * 100)).toBe(ofGame.reduce((total, item) => total + cents(item.sellingPrice), 0))
    exported += sheet.numbers.length
  }
  expect(exported).toBe(all.total)
  await page.context().close()
})
