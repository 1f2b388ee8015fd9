// The stores page against the real service, with the simulator as the tenant's login machine and as the trading
// platforms: a dealer adds a 螃蟹 store and it is logged in through the machine, imports a session by pasting the
// cURL the simulated platform gives, stops and deletes a store; every step by role and name, with the
// accessibility check on the page and on each dialog.
import { spawn, type ChildProcess } from 'node:child_process'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { expect, test, type Page } from '@playwright/test'
import { startService, type Service } from '../support/service'
import { expectAccessible } from '../support/axe'
import { screenshot, signInThroughForm } from '../sign-in/support'

const root = fileURLToPath(new URL('../..', import.meta.url))
const TENANT = { username: 'jia_admin', password: 'Tenant-pass-1' }

let service: Service
let simulator: ChildProcess
let simulatorUrl = ''

function startSimulator(serviceUrl: string): Promise<string> {
  return new Promise((done, fail) => {
    simulator = spawn(
      join(root, 'build/bin/workbench-simulator'),
      [
        '--service',
        serviceUrl,
        '--machine',
        `${TENANT.username}:${TENANT.password}:前台电脑`,
        '--login-takes-ms',
        '1500',
      ],
      { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, LANG: 'C.UTF-8' } },
    )
    let out = ''
    simulator.stdout?.setEncoding('utf8').on('data', (chunk: string) => {
      out += chunk
      const m = /模拟器已启动：(http:\/\/\S+)/.exec(out)
      if (m) done(m[1])
    })
    simulator.once('exit', (code) => fail(new Error(`simulator exited (${code}): ${out}`)))
  })
}

test.beforeAll(async () => {
  service = await startService()
  await service.admin('create-tenant', '甲公司', TENANT.username, TENANT.password)
  simulatorUrl = await startSimulator(service.url)
  for (const code of ['pangxie', 'panzhi'])
    await service.admin(
      'set-platform',
      code,
      '--endpoint',
      `${simulatorUrl}/${code}`,
      '--web',
      `${simulatorUrl}/${code}/`,
    )
})

test.afterAll(async () => {
  simulator?.kill('SIGTERM')
  await service?.stop()
})

async function openStores(page: Page) {
  await signInThroughForm(page, service, TENANT.username, TENANT.password)
  await page.goto(`${service.url}/stores`)
  await expect(page.getByRole('heading', { name: '店铺管理' })).toBeVisible()
}

test.describe.configure({ mode: 'serial' })

test('a dealer adds a 螃蟹 store and the login machine logs it in', async ({ page }) => {
  await openStores(page)
  await expect(page.getByText('暂无店铺')).toBeVisible()
  await expect(page.getByText('新增店铺后在登录机完成登录')).toBeVisible()
  // The header's status shows the simulated machine.
  await expect(page.getByTestId('agent-status')).toContainText('在线')
  await expectAccessible(page)

  // By keyboard: the button opens the editor, the first platform is chosen, Escape leaves an untouched form.
  await page.getByRole('button', { name: '新增店铺' }).focus()
  await page.keyboard.press('Enter')
  const editor = page.getByRole('dialog', { name: '添加店铺' })
  await expect(editor).toBeVisible()
  await expect(editor.getByRole('radio', { name: '螃蟹' })).toBeChecked()
  await expect(editor.getByText('填好店铺信息后保存，再到登录机登录店铺')).toBeVisible()
  await page.keyboard.press('Escape')
  await expect(editor).toBeHidden()

  await page.getByRole('button', { name: '新增店铺' }).click()
  await editor.getByLabel('店铺名称').fill('螃蟹一店')
  await editor.getByLabel('登录账号').fill('jia-shop-1')
  await editor.getByLabel('登录密码').fill('Shop-pass-1')
  await screenshot(page, 'stores-editor')
  // A band whose maximum is not above its minimum is refused on its field.
  await editor.getByRole('button', { name: '新增' }).click()
  await editor.getByLabel('最大价格（元）').fill('0')
  await editor.getByRole('button', { name: '添加并去登录' }).click()
  await expect(editor.getByText('须大于最小价格')).toBeVisible()
  await editor.getByLabel('最大价格（元）').fill('200')
  await editor.getByLabel('比例（%）').fill('110')
  await expectAccessible(page)
  await screenshot(page, 'stores-editor-bands')
  await editor.getByRole('button', { name: '添加并去登录' }).click()
  await expect(editor).toBeHidden()

  // The login guide follows the store until the machine has logged it in.
  const guide = page.getByRole('dialog', { name: '登录螃蟹一店' })
  await expect(guide).toBeVisible()
  await expect(guide.getByText('店铺只能在登录机登录，登录成功后这里会自动更新')).toBeVisible()
  await expect(guide.getByTestId('login-guide-agent')).toContainText('前台电脑')
  await expect(guide.getByTestId('login-guide-agent')).toContainText('在线')
  await expectAccessible(page)
  await screenshot(page, 'stores-login-guide')
  await guide.getByRole('button', { name: '显示登录机窗口' }).click()
  await expect(page.getByText('已通知「前台电脑」显示登录机窗口')).toBeVisible()
  // The machine shows its window once it is done with the login it is busy with.
  await expect
    .poll(async () => (await (await fetch(`${simulatorUrl}/_control/state`)).json()).machines[0].windowsShown)
    .toBe(1)
  await expect(guide.getByText('登录成功')).toBeVisible({ timeout: 15_000 })
  await expect(guide.getByText(/平台用户 ID PX\d+，现在可以用这个店铺上架了/)).toBeVisible()
  await guide.getByRole('button', { name: '完成' }).click()

  const card = page.getByRole('article', { name: '螃蟹一店' })
  await expect(card.getByTestId('store-state')).toHaveText('已登录')
  await expect(card).toContainText(/登录账号\s*jia\*{4}-1 · 已保存密码/)
  await expect(card).toContainText('报价 ×100%')
  await expect(card.getByRole('button', { name: '去登录' })).toHaveCount(0)
  await expect(page.getByRole('button', { name: /螃蟹\s*1/ })).toHaveAttribute('aria-expanded', 'true')
})

test('a session is imported by pasting the cURL the platform gives', async ({ page }) => {
  const curl = await (await fetch(`${simulatorUrl}/pangxie/curl?account=browser-user`)).text()
  await openStores(page)
  await page.getByRole('button', { name: '新增店铺' }).click()
  const editor = page.getByRole('dialog', { name: '添加店铺' })
  await editor.getByRole('radio', { name: '登录态导入' }).click()
  await expect(editor.getByText('没有登录机时，粘贴浏览器里已登录的请求')).toBeVisible()
  await expect(editor.getByText(`在浏览器登录 ${simulatorUrl}/pangxie/`)).toBeVisible()
  // An empty cURL fails on its field before anything is sent.
  await editor.getByRole('button', { name: '测试登录态' }).click()
  await expect(editor.getByText('请粘贴登录态 cURL')).toBeVisible()
  await editor.getByLabel('店铺名称').fill('导入店')
  await editor.getByLabel('登录态 cURL').fill(curl)
  await editor.getByRole('button', { name: '测试登录态' }).click()
  await expect(page.getByText(/登录态有效，平台用户 ID PX\d+/)).toBeVisible()
  await expectAccessible(page)
  await screenshot(page, 'stores-editor-import')
  await editor.getByRole('button', { name: '导入' }).click()
  await expect(page.getByText('已导入导入店，登录态有效')).toBeVisible()
  await expect(editor).toBeHidden()
  const card = page.getByRole('article', { name: '导入店' })
  await expect(card.getByTestId('store-state')).toHaveText('已登录')
  await expect(card).toContainText(/平台身份\s*PX\d+/)
  await screenshot(page, 'stores-page')
})

test('a store is stopped, then deleted', async ({ page }) => {
  await openStores(page)
  const card = page.getByRole('article', { name: '导入店' })
  await card.getByRole('button', { name: '导入店的更多操作' }).click()
  await expect(page.getByRole('menuitem', { name: '删除（请先停用）' })).toHaveAttribute('aria-disabled', 'true')
  await page.keyboard.press('Escape')

  await card.getByRole('switch', { name: '导入店启用状态' }).click()
  const ask = page.getByRole('alertdialog', { name: '停用螃蟹？' })
  await expect(ask.getByText('停用后不能再上架到该店铺，自动任务停止并清除登录；平台上已有商品不会下架')).toBeVisible()
  await expectAccessible(page)
  await ask.getByRole('button', { name: '停用' }).click()
  await expect(page.getByText('已停用螃蟹')).toBeVisible()
  await expect(card.getByTestId('store-state')).toHaveText('已停用')

  await card.getByRole('button', { name: '导入店的更多操作' }).click()
  await page.getByRole('menuitem', { name: '删除', exact: true }).click()
  const confirmDelete = page.getByRole('alertdialog', { name: '删除螃蟹？' })
  await expect(confirmDelete.getByText('删除后不能恢复；有上架、任务或同步记录的店铺只能停用')).toBeVisible()
  await confirmDelete.getByRole('button', { name: '确认删除' }).click()
  await expect(page.getByText('已删除螃蟹')).toBeVisible()
  await expect(card).toHaveCount(0)

  // Filters: a keyword that matches nothing.
  await page.getByRole('textbox', { name: '搜索店铺' }).fill('不存在的店')
  await expect(page.getByText('没有匹配的店铺')).toBeVisible()
  await expect(page.getByText('换个关键词或平台试试')).toBeVisible()
})

test('a logged-in store is synced through the machine, and quick search finds it', async ({ page }) => {
  await openStores(page)
  await page.getByRole('button', { name: '同步账号' }).click()
  const dialog = page.getByRole('dialog', { name: '同步账号' })
  await expect(
    dialog.getByText('读取所选店铺的平台商品，把状态更新到已有库存账号；账号请先录入或导入，进度在任务中心查看'),
  ).toBeVisible()
  const row = dialog.locator('label').filter({ hasText: '螃蟹一店' })
  await expect(row).toContainText('已登录')
  await expect(row).toContainText(/店铺 ID PX\d+/)
  await expect(row).toContainText('螃蟹 · 企业')
  await dialog.getByRole('button', { name: '同步', exact: true }).click()
  await expect(page.getByText('请至少选择一个店铺')).toBeVisible()
  await expectAccessible(page)
  await screenshot(page, 'stores-sync')

  // By keyboard: tick the store and start its sync.
  await dialog.getByRole('checkbox', { name: '选择螃蟹一店' }).focus()
  await page.keyboard.press('Space')
  const submit = dialog.getByRole('button', { name: '同步 1 个店铺' })
  await submit.focus()
  await page.keyboard.press('Enter')
  const ask = page.getByRole('alertdialog', { name: '同步 1 个店铺的账号？' })
  await expect(ask.getByRole('list', { name: '所选店铺' })).toHaveText('螃蟹 · 螃蟹一店')
  await expectAccessible(page)
  await ask.getByRole('button', { name: '同步 1 个店铺' }).click()
  await expect(page.getByText('已开始同步 1 个店铺')).toBeVisible()
  await expect(dialog).toBeHidden()

  // The simulated machine takes the sync and finishes it.
  const syncState = () =>
    page.evaluate(async () => {
      const answer = await (await fetch('/api/v1/account-sync/stores')).json()
      return (answer.items as { storeName: string; syncStatus: string }[]).find((s) => s.storeName === '螃蟹一店')
        ?.syncStatus
    })
  await expect.poll(syncState, { timeout: 15_000 }).toBe('')
  await page.getByRole('button', { name: '同步账号' }).click()
  await expect(dialog.locator('label').filter({ hasText: '螃蟹一店' })).toContainText('已登录')
  await page.keyboard.press('Escape')

  // Quick search opens the page searched for the store.
  await page.keyboard.press('Control+k')
  await page.keyboard.type('螃蟹一店')
  await page.getByRole('option', { name: /螃蟹一店.*螃蟹 · 已登录/ }).click()
  await page.waitForURL(/\/stores\?keyword=/)
  await expect(page.getByRole('textbox', { name: '搜索店铺' })).toHaveValue('螃蟹一店')
  await expect(page.getByRole('article', { name: '螃蟹一店' })).toBeVisible()
})
