// The account detail against the real service: opened from the account table, it shows the record, reveals the
// stored password to whoever holds the right (and offers nothing to a clerk without it), edits two attributes and
// the price in the entry form and shows the change with before and after, refuses a save over someone else's
// later change, keeps screenshots in the order they are dragged into, uploads and deletes one, runs the account
// actions with their reasons, and works by keyboard. Every state is checked with axe and photographed.
import { expect, test, type Browser, type Locator, type Page } from '@playwright/test'
import { pageCall, startService, type Service } from '../support/service'
import { expectAccessible, screenshot } from '../catalog/support'
import { signInThroughForm } from '../sign-in/support'
import { GAME_PASSWORD, PASSWORD, patchAs, png, seed, type World } from './detail-support'

let service: Service
let world: World

test.beforeAll(async () => {
  service = await startService()
  world = await seed(service)
})
test.afterAll(async () => {
  await service?.stop()
})
test.describe.configure({ mode: 'serial' })

async function signedIn(browser: Browser, username: string): Promise<Page> {
  const context = await browser.newContext({
    locale: 'zh-CN',
    timezoneId: 'Asia/Shanghai',
    viewport: { width: 1440, height: 900 },
    permissions: ['clipboard-read', 'clipboard-write'],
  })
  const page = await context.newPage()
  await signInThroughForm(page, service, username, PASSWORD)
  await page.goto(`${service.url}/accounts`)
  await expect(rowOf(page)).toBeVisible()
  return page
}

const rowOf = (page: Page) =>
  page.getByRole('table', { name: '账号数据' }).locator('tbody tr', { hasText: world.number })
const detailDialog = (page: Page) => page.getByRole('dialog', { name: '国服典藏皮肤号' })

async function openDetail(page: Page): Promise<Locator> {
  await rowOf(page).getByRole('button', { name: '详情' }).click()
  const dialog = detailDialog(page)
  await expect(dialog.getByText(world.number).first()).toBeVisible()
  return dialog
}

const serviceCall = pageCall

/** The Idempotency-Key of every edit PATCH the page sends, in order. */
function editKeys(page: Page): string[] {
  const keys: string[] = []
  page.on('request', (request) => {
    if (request.method() === 'PATCH' && request.url().includes(`/game-accounts/${world.accountId}`))
      keys.push(request.headers()['idempotency-key'] ?? '')
  })
  return keys
}
let firstSessionKey = ''

interface Detail {
  account: {
    version: number
    sellingPrice: string
    accountStatus: string
    status: string
    gameAttributes: Record<string, unknown>
  }
  screenshots: { id: string; purpose: string }[]
}
const detailOf = async (page: Page) =>
  (await serviceCall(page, 'GET', `/game-accounts/${world.accountId}`)).body as unknown as Detail

test('opened from the table: the record, its figures, the password revealed and copied for the right holder', async ({
  browser,
}) => {
  const page = await signedIn(browser, 'detailboss')
  const dialog = await openDetail(page)
  await expect(page).toHaveURL(new RegExp(`accountId=${world.accountId}`))
  await expect(dialog.getByText('王者荣耀 · 安卓QQ')).toBeVisible()
  for (const figure of ['回收价', '报价', '预估毛利', '入库时间'])
    await expect(dialog.getByText(figure, { exact: true })).toBeVisible()
  await expect(dialog.getByText('¥40.00')).toBeVisible()
  await expect(dialog.getByText(GAME_PASSWORD)).toHaveCount(0)
  await expectAccessible(page)
  await screenshot(page, 'account-detail-view')

  await dialog.getByRole('button', { name: '查看' }).click()
  await expect(dialog.getByText(GAME_PASSWORD)).toBeVisible()
  await dialog.getByRole('button', { name: '复制游戏密码' }).click()
  await expect(page.getByText('已复制游戏密码')).toBeVisible()
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(GAME_PASSWORD)
  await dialog.getByRole('button', { name: '隐藏游戏密码' }).click()
  await expect(dialog.getByText(GAME_PASSWORD)).toHaveCount(0)

  // The other sections, each looked at.
  for (const [tab, name] of [
    ['截图与凭证', 'account-detail-screenshots'],
    ['数据来源', 'account-detail-sources'],
    ['店铺状态', 'account-detail-listings'],
  ]) {
    await dialog.getByRole('tab', { name: new RegExp(`^${tab}`) }).click()
    await expectAccessible(page)
    await screenshot(page, name)
  }
  await dialog.getByRole('button', { name: '公开资料' }).click()
  const product = page.getByRole('dialog', { name: '公开商品资料' })
  await expect(product).toContainText('皮肤：典藏')
  await expect(product).toContainText('段位星数：120')
  await expectAccessible(page)
  await screenshot(page, 'account-detail-public-product')
  await page.keyboard.press('Escape')
  await expect(product).toHaveCount(0)

  await page.keyboard.press('Escape')
  await expect(dialog).toHaveCount(0)
  await expect(page).not.toHaveURL(/accountId=/)
  await page.context().close()
})

test('a clerk without the password right sees no reveal, and the service refuses one', async ({ browser }) => {
  const page = await signedIn(browser, 'detailclerk')
  const dialog = await openDetail(page)
  await expect(dialog.getByText('••••••••')).toBeVisible()
  await expect(dialog.getByRole('button', { name: '查看' })).toHaveCount(0)
  await expect(dialog.getByRole('button', { name: '编辑' })).toHaveCount(0)
  const refused = await serviceCall(page, 'POST', `/game-accounts/${world.accountId}/credentials/reveal`, {})
  expect(refused.status).toBe(403)
  expect(JSON.stringify(refused.body)).not.toContain(GAME_PASSWORD)
  await expectAccessible(page)
  await page.context().close()
})

test('edit two attributes and the price, save, and read the change with before and after', async ({ browser }) => {
  const page = await signedIn(browser, 'detailboss')
  const keys = editKeys(page)
  const dialog = await openDetail(page)
  await dialog.getByRole('button', { name: '编辑', exact: true }).click()
  await expect(dialog.getByText('正在编辑资料')).toBeVisible()
  const price = dialog.getByLabel('报价（元）')
  await expect(price).toHaveValue('100.00')
  await price.fill('128.00')
  await dialog.getByLabel('段位星数').fill('150')
  await dialog.getByRole('radiogroup', { name: '皮肤' }).getByText('传说', { exact: true }).click()
  await expectAccessible(page)
  await dialog.getByText('正在编辑资料').scrollIntoViewIfNeeded()
  await screenshot(page, 'account-detail-edit')

  // Cancelling with changes asks first; continuing keeps them.
  await dialog.getByRole('button', { name: '取消' }).click()
  const discard = page.getByRole('alertdialog', { name: '放弃修改' })
  await expect(discard).toContainText('修改的资料尚未保存，放弃后将丢失')
  await discard.getByRole('button', { name: '继续编辑' }).click()
  await expect(price).toHaveValue('128.00')

  await dialog.getByRole('button', { name: '保存资料' }).click()
  await expect(page.getByText('已保存资料')).toBeVisible()
  await expect(dialog.getByText('正在编辑资料')).toHaveCount(0)
  await expect(dialog.getByText('¥128.00').first()).toBeVisible()
  expect(keys).toHaveLength(1)
  expect(keys[0]).toMatch(/^[0-9a-f-]{36}$/)
  firstSessionKey = keys[0]

  const stored = await detailOf(page)
  expect(stored.account.sellingPrice).toBe('128.00')
  expect(stored.account.gameAttributes[world.skin]).toBe(world.options['传说'])
  expect(stored.account.gameAttributes[world.level]).toBe(150)

  await dialog.getByRole('tab', { name: '数据来源' }).click()
  const history = dialog.getByRole('list', { name: '字段变更记录' })
  await expect(history).toContainText('100.00 → 128.00')
  await expect(history).toContainText('典藏 → 传说')
  await expect(history).toContainText('120 → 150')
  await screenshot(page, 'account-detail-history')

  // The table behind reloaded with the new price.
  await page.keyboard.press('Escape')
  await expect(rowOf(page)).toContainText('128.00')
  await page.context().close()
})

test('a save over someone else’s later change is refused and the form stays open', async ({ browser }) => {
  const page = await signedIn(browser, 'detailboss')
  const keys = editKeys(page)
  const dialog = await openDetail(page)
  await dialog.getByRole('button', { name: '编辑', exact: true }).click()
  const notes = dialog.getByLabel('备注')
  await notes.fill('我的修改')

  const current = await detailOf(page)
  const meanwhile = await patchAs(service, 'detailboss', world.accountId, {
    version: current.account.version,
    notes: '别人先改了',
  })
  expect(meanwhile.status).toBe(200)

  await dialog.getByRole('button', { name: '保存资料' }).click()
  await expect(page.getByText('数据已被其他人修改，请刷新后重试')).toBeVisible()
  await expect(dialog.getByText('正在编辑资料')).toBeVisible()
  await expect(notes).toHaveValue('我的修改')
  // Trying again in the same session repeats its key; a new session had taken a new one.
  await dialog.getByRole('button', { name: '保存资料' }).click()
  await expect.poll(() => keys.length).toBe(2)
  expect(keys[1]).toBe(keys[0])
  expect(keys[0]).not.toBe(firstSessionKey)
  expect(((await detailOf(page)).account as unknown as { notes: string }).notes).toBe('别人先改了')

  // Leaving with the unsaved change, after saying so.
  await page.keyboard.press('Escape')
  await page.getByRole('alertdialog', { name: '放弃修改' }).getByRole('button', { name: '放弃修改' }).click()
  await expect(dialog).toHaveCount(0)
  await page.context().close()
})

test('screenshots: dragged into a new order, one uploaded and one deleted', async ({ browser }) => {
  const page = await signedIn(browser, 'detailboss')
  const dialog = await openDetail(page)
  await dialog.getByRole('tab', { name: /^截图与凭证/ }).click()
  const details = dialog.locator('section[data-purpose="product_detail"]')
  await expect(details.getByRole('img')).toHaveCount(3)
  await expect(details.getByRole('button', { name: '前移' })).toHaveCount(2)

  // The third detail image dragged before the first.
  const tiles = details.locator('.screenshot-handle')
  const from = (await tiles.nth(2).boundingBox())!
  const to = (await tiles.nth(0).boundingBox())!
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2)
  await page.mouse.down()
  await page.mouse.move(from.x + from.width / 2 - 10, from.y + from.height / 2, { steps: 5 })
  await page.mouse.move(to.x + 5, to.y + to.height / 2, { steps: 20 })
  await page.mouse.up()
  const [first, second, third] = world.detailImages
  await expect
    .poll(async () => (await detailOf(page)).screenshots.filter((s) => s.purpose === 'product_detail').map((s) => s.id))
    .toEqual([third, first, second])
  await expect(details.locator('li').first()).toHaveAttribute('data-screenshot-id', third)

  // "前移" on the second one swaps it with the first.
  await details.locator('li').nth(1).getByRole('button', { name: '前移' }).click()
  await expect
    .poll(async () => (await detailOf(page)).screenshots.filter((s) => s.purpose === 'product_detail').map((s) => s.id))
    .toEqual([first, third, second])

  // An upload to 其他, then its deletion after confirming.
  const others = dialog.locator('section[data-purpose="internal"]')
  await others.locator('input[data-upload="internal"]').setInputFiles({
    name: '聊天记录.png',
    mimeType: 'image/png',
    buffer: png(120, 200, [99, 102, 241]),
  })
  await expect(others.getByRole('img')).toHaveCount(1)
  expect((await detailOf(page)).screenshots.filter((s) => s.purpose === 'internal')).toHaveLength(1)
  await expectAccessible(page)
  await others.getByRole('button', { name: '删除' }).click()
  const confirmDelete = page.getByRole('alertdialog', { name: '删除截图' })
  await expect(confirmDelete).toContainText('确认删除这张其他？删除后无法恢复')
  await confirmDelete.getByRole('button', { name: '确认删除' }).click()
  await expect(page.getByText('图片已删除')).toBeVisible()
  await expect(others.getByRole('img')).toHaveCount(0)
  expect((await detailOf(page)).screenshots.filter((s) => s.purpose === 'internal')).toHaveLength(0)

  // The preview of one image.
  await details.locator('li').first().getByRole('button', { name: '详情' }).click()
  const preview = page.getByRole('dialog', { name: '截图预览' })
  await expect(preview.getByRole('img')).toBeVisible()
  await page.keyboard.press('Escape')
  await expect(preview).toHaveCount(0)
  await page.context().close()
})

test('an image attribute: uploaded while editing, saved, shown after a reload, then taken out', async ({ browser }) => {
  const page = await signedIn(browser, 'detailboss')
  let dialog = await openDetail(page)
  await dialog.getByRole('button', { name: '编辑', exact: true }).click()
  await dialog.getByLabel('上传英雄截图').setInputFiles({
    name: '英雄.png',
    mimeType: 'image/png',
    buffer: png(120, 120, [234, 179, 8]),
  })
  await expect(dialog.getByRole('img', { name: '英雄截图 1' })).toBeVisible()
  await expect(dialog.getByText('1/9 张')).toBeVisible()
  await dialog.getByText('1/9 张').scrollIntoViewIfNeeded()
  await expectAccessible(page)
  await screenshot(page, 'account-detail-attribute-image')
  // Uploaded at once, but the attribute holds it only once the edit is saved.
  const uploaded = (await detailOf(page)).screenshots.filter((s) => s.purpose === 'attribute').map((s) => s.id)
  expect(uploaded).toHaveLength(1)
  expect((await detailOf(page)).account.gameAttributes[world.heroShots]).toBeUndefined()

  await dialog.getByRole('button', { name: '保存资料' }).click()
  await expect(page.getByText('已保存资料')).toBeVisible()
  expect((await detailOf(page)).account.gameAttributes[world.heroShots]).toEqual(uploaded)

  await page.reload()
  dialog = detailDialog(page)
  await dialog.getByRole('tab', { name: '游戏资料' }).click()
  const shown = dialog.getByRole('img', { name: '英雄截图 1' })
  await expect(shown).toBeVisible()
  expect(await shown.getAttribute('src')).toMatch(/^data:image\/png;base64,/)
  await expect(dialog.getByRole('button', { name: '删除英雄截图 1' })).toHaveCount(0)
  await expectAccessible(page)

  // Taken out of the attribute again: the value is cleared, the screenshot stays with the account.
  await dialog.getByRole('button', { name: '编辑', exact: true }).click()
  await dialog.getByRole('button', { name: '删除英雄截图 1' }).click()
  await expect(dialog.getByRole('img', { name: '英雄截图 1' })).toHaveCount(0)
  await dialog.getByRole('button', { name: '保存资料' }).click()
  await expect(page.getByText('已保存资料')).toBeVisible()
  const after = await detailOf(page)
  expect(after.account.gameAttributes[world.heroShots]).toBeUndefined()
  expect(after.screenshots.filter((s) => s.purpose === 'attribute').map((s) => s.id)).toEqual(uploaded)
  await page.context().close()
})

test('the account actions: problem with a reason and restored, voided, then restored from the table', async ({
  browser,
}) => {
  const page = await signedIn(browser, 'detailboss')
  const dialog = await openDetail(page)
  const header = dialog.locator('header').first()

  async function runFromMenu(title: string) {
    await dialog.getByRole('button', { name: '更多操作' }).click()
    await page.getByRole('menuitem', { name: title }).click()
    const action = page.getByRole('dialog', { name: title })
    await expect(action).toBeVisible()
    return action
  }

  const problem = await runFromMenu('标记问题号')
  await problem.getByRole('button', { name: '标记问题号' }).click()
  await expect(problem.getByRole('alert')).toBeVisible()
  await expectAccessible(page)
  await screenshot(page, 'account-detail-action')
  await problem.getByLabel('问题号理由').fill('买家投诉找回')
  await problem.getByRole('button', { name: '标记问题号' }).click()
  await expect(problem).toHaveCount(0)
  await expect(header.getByText('问题号', { exact: true })).toBeVisible()
  expect((await detailOf(page)).account.accountStatus).toBe('问题号')
  await dialog.getByRole('tab', { name: '数据来源' }).click()
  await expect(dialog.getByText('买家投诉找回').first()).toBeVisible()

  const restore = await runFromMenu('恢复正常')
  await restore.getByLabel('操作原因').fill('已和买家沟通')
  await restore.getByRole('button', { name: '恢复正常' }).click()
  await expect(header.getByText('正常', { exact: true })).toBeVisible()

  const voiding = await runFromMenu('作废账号')
  await voiding.getByLabel('作废理由').fill('账号被封')
  await voiding.getByRole('button', { name: '作废账号' }).click()
  await expect(header.getByText('作废号', { exact: true })).toBeVisible()
  await expect(dialog.getByRole('button', { name: '编辑', exact: true })).toBeDisabled()

  // Out of state, the service refuses in Chinese and nothing changes.
  const before = await detailOf(page)
  const refused = await serviceCall(page, 'POST', `/game-accounts/${world.accountId}/actions/restore`, {
    reason: '再试',
  })
  expect(refused.status).toBe(409)
  expect(refused.body.message).toBe('只有问题号才能恢复正常')
  expect((await detailOf(page)).account.version).toBe(before.account.version)

  // 作废恢复 from the table's row menu; a voided account has left the stock tab, the recovery tab lists it.
  await page.keyboard.press('Escape')
  await expect(dialog).toHaveCount(0)
  await page.getByRole('tab', { name: '回收管理' }).click()
  await page.getByRole('group', { name: '账号状态筛选' }).getByRole('checkbox', { name: '作废号' }).check()
  await rowOf(page).getByRole('button', { name: '更多操作' }).click()
  await page.getByRole('menuitem', { name: '作废恢复' }).click()
  const revive = page.getByRole('dialog', { name: '作废恢复' })
  await revive.getByLabel('恢复原因').fill('误作废')
  await revive.getByRole('button', { name: '作废恢复' }).click()
  await expect(revive).toHaveCount(0)
  const after = await detailOf(page)
  expect([after.account.accountStatus, after.account.status]).toEqual(['正常', '待上架'])
  await page.getByRole('tab', { name: '库存管理' }).click()
  await expect(rowOf(page)).toContainText('待上架')
  await page.context().close()
})

test('by keyboard: open from the table, move between sections, mark and close', async ({ browser }) => {
  const page = await signedIn(browser, 'detailboss')
  await rowOf(page).getByRole('button', { name: '详情' }).focus()
  await page.keyboard.press('Enter')
  const dialog = detailDialog(page)
  await expect(dialog).toBeVisible()
  const first = dialog.getByRole('tab', { name: '账号资料' })
  await first.focus()
  await page.keyboard.press('ArrowRight')
  await page.keyboard.press('ArrowRight')
  await expect(dialog.getByRole('tab', { name: /^截图与凭证/ })).toBeFocused()
  await page.keyboard.press('Enter')
  await expect(dialog.getByRole('tab', { name: /^截图与凭证/ })).toHaveAttribute('aria-selected', 'true')

  // The action dialog opened from the menu by keys, its reason typed and sent with Enter on the button.
  await dialog.getByRole('button', { name: '更多操作' }).focus()
  await page.keyboard.press('Enter')
  await expect(page.getByRole('menuitem', { name: '标记问题号' })).toBeVisible()
  await page.keyboard.press('ArrowDown')
  await page.getByRole('menuitem', { name: '标记问题号' }).press('Enter')
  const action = page.getByRole('dialog', { name: '标记问题号' })
  await expect(action).toBeVisible()
  await page.keyboard.type('键盘标记')
  await action.getByRole('button', { name: '标记问题号' }).press('Enter')
  await expect(action).toHaveCount(0)
  await expect(dialog.locator('header').first().getByText('问题号', { exact: true })).toBeVisible()
  await page.keyboard.press('Escape')
  await expect(dialog).toHaveCount(0)
  await page.context().close()
})
