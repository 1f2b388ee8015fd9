// The platform's tenant-account page against the real service: the operator lists every tenant's accounts,
// narrows them by keyword, finds one through quick search (which opens the page filtered), and resets it by
// keyboard with the confirmation; the accessibility check runs on the page and on the dialog.
import { expect, test, type Page } from '@playwright/test'
import { startService, type Service } from '../support/service'
import { accessibilityProblems, freshPage, screenshot, serviceAnswer, takeOverPlatform } from '../admin/support'
import { createTenant } from '../sign-in/support'
import { accessibilityProblems as axeProblems } from '../support/axe'

let service: Service
let operator: Page
let tenantA = ''

test.beforeAll(async ({ browser }) => {
  service = await startService()
  const a = await createTenant(service, '甲公司', 'jia_admin', 'Tenant-pass-1')
  const b = await createTenant(service, '乙公司', 'yi_admin', 'Tenant-pass-1')
  tenantA = String(a.tenantId)
  operator = await freshPage(browser)
  await takeOverPlatform(operator, service)
  // The seeded accounts need a game of the shared catalogue.
  const made = await operator.evaluate(async () => {
    const answer = await fetch('/api/v1/games', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ name: '三角洲行动', accountTypes: [{ code: 'QQ', name: 'QQ' }] }),
    })
    return answer.status
  })
  expect(made).toBe(201)
  await service.admin('seed-inventory', String(a.code), '3')
  await service.admin('seed-inventory', String(b.code), '2')
})
test.afterAll(async () => {
  await operator?.context().close()
  await service?.stop()
})

test.describe.configure({ mode: 'serial' })

const accountTable = (page: Page) => page.getByRole('table', { name: '租户账号列表' })
const bodyRows = (page: Page) => accountTable(page).locator('tbody tr')
const toast = (page: Page) => page.locator('[data-sonner-toast]').first()

test('the operator reads every tenant’s accounts and narrows them by keyword', async () => {
  const page = operator
  await page.goto(`${service.url}/platform-accounts`)
  await expect(page.getByRole('heading', { name: '租户账号' })).toBeVisible()
  await expect(page.getByText('查看所有租户的账号，测试时可把账号复位到初始状态')).toBeVisible()
  await expect(bodyRows(page)).toHaveCount(5)
  await expect(accountTable(page)).toContainText('甲公司')
  await expect(accountTable(page)).toContainText('乙公司')
  await screenshot(page, 'platform-accounts')
  expect(await accessibilityProblems(page)).toEqual([])

  // Numbers repeat across tenants (each has its own sequence): the keyword finds one per tenant.
  const listed = await serviceAnswer(page, `/saas/platform-accounts?tenantId=${tenantA}`)
  expect(listed.status).toBe(200)
  const number: string = listed.body.items[0].number
  const everywhere = await serviceAnswer(page, `/saas/platform-accounts?keyword=${number}`)
  await page.getByRole('searchbox', { name: '搜索账号' }).fill(number)
  await expect(bodyRows(page)).toHaveCount(everywhere.body.total)
  await expect(bodyRows(page).filter({ hasText: '甲公司' })).toHaveCount(1)
})

test('quick search opens the page at the account, and the reset runs by keyboard', async () => {
  const page = operator
  const listed = await serviceAnswer(page, `/saas/platform-accounts?tenantId=${tenantA}`)
  const target = listed.body.items[0]
  await page.goto(`${service.url}/tenants`)
  await expect(page.getByRole('heading', { name: '租户管理' })).toBeVisible()
  await page.keyboard.press('Control+k')
  const search = page.getByRole('dialog')
  await page.keyboard.type(target.number)
  const entry = search.getByRole('option', { name: new RegExp(`${target.number}.*甲公司`) })
  await expect(entry).toBeVisible()
  await entry.click()
  await page.waitForURL(/\/platform-accounts\?/)
  expect(new URL(page.url()).searchParams.get('tenantId')).toBe(tenantA)
  await expect(bodyRows(page)).toHaveCount(1)
  const row = bodyRows(page).first()
  await expect(row).toContainText(target.number)
  await expect(row).toContainText('甲公司')
  // The page with the located account's filters applied, before the dialog's overlay dims it.
  expect(await accessibilityProblems(page)).toEqual([])

  // Reach the row's reset button and open the confirmation with the keyboard.
  const reset = row.getByRole('button', { name: `复位${target.number}到初始状态` })
  await reset.focus()
  await page.keyboard.press('Enter')
  const dialog = page.getByRole('dialog', { name: `复位甲公司的账号${target.number}？` })
  await expect(dialog).toBeVisible()
  await expect(dialog).toContainText('将删除该账号的全部店铺记录和平台资料截图')
  const clear = dialog.getByRole('checkbox', { name: '同时清空该账号的任务（进行中的保留）' })
  await expect(clear).toBeChecked()
  // The dialog itself: the page behind the modal overlay is inert and was checked above.
  expect(
    await axeProblems(page, { exclude: ['header[data-drag-region]', 'nav[aria-label="侧边栏"]', 'main'] }),
  ).toEqual([])
  await screenshot(page, 'platform-accounts-reset')

  // Untick by keyboard: the answer and the message leave the tasks out.
  await clear.focus()
  await page.keyboard.press('Space')
  await expect(clear).not.toBeChecked()
  await dialog.getByRole('button', { name: '确认复位' }).focus()
  await page.keyboard.press('Enter')
  await expect(dialog).toBeHidden()
  await expect(toast(page)).toContainText(`已复位${target.number}，删除店铺记录 0 条、截图 0 张`)
  await expect(toast(page)).not.toContainText('清空任务')

  const after = await serviceAnswer(page, `/saas/platform-accounts?tenantId=${tenantA}&keyword=${target.number}`)
  expect(after.body.items[0].status).toBe('待上架')
  expect(after.body.items[0].accountStatus).toBe('正常')
  await expect(row).toContainText('待上架')
})
