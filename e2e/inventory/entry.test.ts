// Account entry against the real service: a dealer records several accounts of a game with attributes and
// screenshots in one dialog, one of them a login already in stock that the intake notice blocks and the service
// refuses; the saved ones come first in the inventory; a save whose answer is lost on the way is repeated under
// the same idempotency key and makes no second account.
import { expect, test, type Locator, type Page } from '@playwright/test'
import { startService, type Service } from '../support/service'
import { addCatalogOperator, expectAccessible, png, screenshot, serviceGet, signIn } from '../catalog/support'

const PASSWORD = 'Entry-Passw0rd!'
let service: Service
let gameId = ''
let skins: ReturnType<typeof definition>
let skinsId = ''
let shotsId = ''

interface Row {
  id: string
  number: string
  loginAccount: string
  coverScreenshotId?: string
  gameAttributes: Record<string, unknown>
}

/** A JSON call with the page's session, failing the test unless the service answers with `status`. */
async function call<T>(page: Page, method: string, path: string, body: unknown, status = 201): Promise<T> {
  const answer = await page.evaluate(
    async ([m, p, b]) => {
      const response = await fetch(`/api/v1${p}`, {
        method: m as string,
        headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
        body: JSON.stringify(b),
      })
      return { status: response.status, body: (await response.json()) as unknown }
    },
    [method, path, body] as const,
  )
  expect(answer.status, JSON.stringify(answer.body)).toBe(status)
  return answer.body as T
}

const definition = (label: string, controlType: string, valueType: string, extra: Record<string, unknown> = {}) => ({
  groupId: '',
  code: `f_${Math.random().toString(36).slice(2, 10)}`,
  label,
  controlType,
  valueType,
  unit: '',
  helpText: '',
  rules: {},
  sortOrder: 0,
  enabled: true,
  requiredOnIntake: false,
  requiredOnListing: false,
  isPublic: false,
  filterable: false,
  ...extra,
})

test.beforeAll(async ({ browser }) => {
  service = await startService()
  await addCatalogOperator(service, { username: 'entryops', password: PASSWORD })
  await service.admin(
    'create-tenant',
    '星河游戏工作室',
    'starboss',
    PASSWORD,
    '--contact',
    '林经理',
    '--phone',
    '13800000000',
  )

  // The operator's catalogue: a game with an account type, a server, and ten attributes of mixed kinds.
  const page = await browser.newPage()
  await signIn(page, service, 'entryops', PASSWORD, '/games')
  const game = await call<{ id: string }>(page, 'POST', '/games', {
    name: '王者荣耀',
    vendor: '腾讯',
    accountTypes: [{ code: 'QQ', name: '安卓QQ' }],
  })
  gameId = game.id
  const region = await call<{ id: string }>(page, 'POST', '/game-servers', { gameId, name: '安卓区', parentId: '' })
  await call(page, 'POST', '/game-servers', { gameId, name: '微信一区', parentId: region.id })
  const group = await call<{ id: string }>(page, 'POST', `/games/${gameId}/attribute-groups`, {
    name: '段位与英雄',
    sortOrder: 0,
    enabled: true,
  })
  const define = (body: ReturnType<typeof definition>) =>
    call<{ id: string }>(page, 'POST', `/games/${gameId}/attribute-definitions`, body)
  const options = async (attributeId: string, labels: string[]) => {
    for (const [i, label] of labels.entries())
      await call(page, 'POST', `/games/${gameId}/attribute-options`, {
        attributeId,
        code: `o_${i}_${Math.random().toString(36).slice(2, 8)}`,
        label,
        category: '',
        enabled: true,
        sortOrder: i,
      })
  }
  await define(
    definition('区服名', 'text', 'string', { requiredOnIntake: true, helpText: '角色所在的区', sortOrder: 0 }),
  )
  await define(definition('等级', 'number', 'number', { rules: { integer: true, min: 1, max: 30 }, sortOrder: 1 }))
  skins = definition('皮肤数量', 'number', 'number', { unit: '个', rules: { integer: true, min: 0 }, sortOrder: 2 })
  skinsId = (await define(skins)).id
  await define(definition('贵族', 'switch', 'boolean', { sortOrder: 3 }))
  await define(definition('注册时间', 'datetime', 'datetime', { sortOrder: 4 }))
  await define(definition('账号说明', 'textarea', 'string', { rules: { maxLength: 200 }, sortOrder: 5 }))
  const rank = await define(definition('段位', 'select', 'option', { groupId: group.id, sortOrder: 0 }))
  await options(rank.id, ['青铜', '白银', '黄金', '钻石', '星耀', '王者'])
  const heroes = await define(definition('英雄', 'multi_select', 'option_list', { groupId: group.id, sortOrder: 1 }))
  await options(heroes.id, ['李白', '韩信', '貂蝉', '诸葛亮', '孙尚香'])
  const lane = await define(definition('常用位置', 'radio', 'option', { groupId: group.id, sortOrder: 2 }))
  await options(lane.id, ['对抗路', '中路', '发育路', '游走', '打野'])
  shotsId = (await define(definition('战绩截图', 'image', 'image', { groupId: group.id, sortOrder: 3 }))).id
  await page.close()
})
test.afterAll(async () => {
  await service?.stop()
})

test.use({ viewport: { width: 1440, height: 1000 } })
test.describe.configure({ mode: 'serial' })

const entryDialog = (page: Page) => page.getByRole('dialog', { name: '录入账号' })

async function choose(page: Page, scope: Locator, label: string, option: string) {
  await scope.getByRole('combobox', { name: label, exact: true }).click()
  await page.getByRole('option', { name: option, exact: true }).click()
}

/** The visible pending entry's form. */
const currentEntry = (dialog: Locator) => dialog.getByRole('tabpanel')

async function fillEntry(
  page: Page,
  dialog: Locator,
  login: string,
  options: { zone?: string; chooseGame?: boolean } = {},
) {
  const form = currentEntry(dialog)
  if (options.chooseGame) {
    await choose(page, form, '游戏', '王者荣耀')
    await choose(page, form, '账号类型', '安卓QQ')
    await choose(page, form, '区服', '安卓区 / 微信一区')
  }
  await form.getByRole('textbox', { name: '游戏账号', exact: true }).fill(login)
  await form.getByRole('textbox', { name: '游戏密码', exact: true }).fill(`pw-${login}`)
  await choose(page, form, '实名状态', '可二次')
  await form.getByRole('textbox', { name: '区服名', exact: true }).fill(options.zone ?? '微信 1 区')
}

async function accounts(page: Page) {
  return (await serviceGet<{ items: Row[]; total: number }>(page, '/game-accounts?page=1&pageSize=20')).body
}

test('three accounts in one dialog: the one in stock is blocked, the two others come first', async ({ page }) => {
  await signIn(page, service, 'starboss', PASSWORD, '/account-entry')
  await expect(page.getByRole('heading', { name: '录入账号' })).toBeVisible()

  // An account already in stock, recorded first; continuous creation leaves a fresh entry of the same game.
  await page.getByRole('button', { name: '录入账号' }).last().click()
  const dialog = entryDialog(page)
  await expect(dialog).toBeVisible()
  await expect(currentEntry(dialog).getByRole('textbox', { name: '游戏账号', exact: true })).toBeFocused()
  await fillEntry(page, dialog, 'wz-in-stock', { chooseGame: true })
  await dialog.getByRole('button', { name: '保存入库' }).click()
  await expect(page.getByText('已保存账号')).toBeVisible()
  await expect(currentEntry(dialog).getByRole('combobox', { name: '游戏' })).toHaveText('王者荣耀')
  await expect(currentEntry(dialog).getByRole('textbox', { name: '游戏账号', exact: true })).toHaveValue('')

  // Entry 1 with attributes of several kinds and two screenshots.
  const form = currentEntry(dialog)
  await fillEntry(page, dialog, 'wz-001', { zone: '微信 8 区' })
  await form.getByRole('spinbutton', { name: '皮肤数量' }).fill('88')
  await choose(page, form, '等级', 'Lv.30')
  await form.getByRole('radiogroup', { name: '段位' }).getByText('王者').click()
  await form.getByRole('group', { name: '英雄' }).getByText('李白').click()
  await form.getByRole('group', { name: '英雄' }).getByText('貂蝉').click()
  await form.getByRole('switch', { name: '贵族' }).click()
  await form.getByLabel('注册时间').fill('2021-05-01T20:30')
  await form.getByLabel('上传首图').setInputFiles({ name: 'cover.png', mimeType: 'image/png', buffer: png(320, 180) })
  await form.getByLabel('上传详情图').setInputFiles([
    { name: 'd1.png', mimeType: 'image/png', buffer: png(320, 180, [240, 90, 60]) },
    { name: 'd2.png', mimeType: 'image/png', buffer: png(320, 180, [60, 160, 90]) },
  ])
  await expect(form.getByRole('img', { name: '详情图 2' })).toBeVisible()
  // An image attribute's images wait with the others; the attribute is set once they are up.
  await form.getByLabel('上传战绩截图').setInputFiles({
    name: 'record.png',
    mimeType: 'image/png',
    buffer: png(240, 160, [120, 60, 200]),
  })
  await expect(form.getByRole('img', { name: '战绩截图 1' })).toBeVisible()

  // Entry 2: the login in stock, blocked by the notice once typed.
  await dialog.getByRole('button', { name: '添加账号' }).click()
  await fillEntry(page, dialog, 'wz-in-stock')
  await expect(currentEntry(dialog).getByRole('alert').first()).toHaveText(
    '该游戏账号已在库，编码 A00001（待上架），不能重复录入',
  )

  // Entry 3, copied from entry 1 without its login and password.
  await dialog.getByRole('tab').first().click()
  await dialog.getByRole('button', { name: '复制当前账号' }).click()
  await currentEntry(dialog).getByRole('textbox', { name: '游戏账号', exact: true }).fill('wz-003')
  await currentEntry(dialog).getByRole('textbox', { name: '游戏密码', exact: true }).fill('pw-wz-003')
  await currentEntry(dialog)
    .getByLabel('上传QQ钱包')
    .setInputFiles({ name: 'wallet.png', mimeType: 'image/png', buffer: png(180, 320) })
  await expect(dialog.getByText('共 3 个账号')).toBeVisible()

  await dialog.getByRole('tab').first().click()
  await screenshot(page, 'account-entry-dialog')
  await currentEntry(dialog).getByRole('region', { name: '游戏资料', exact: true }).scrollIntoViewIfNeeded()
  await screenshot(page, 'account-entry-attributes')
  await currentEntry(dialog).getByRole('region', { name: '截图与凭证' }).scrollIntoViewIfNeeded()
  await screenshot(page, 'account-entry-screenshots')
  await expectAccessible(page)

  await page.keyboard.press('Control+Enter')
  await expect(page.getByText('已保存 2 个账号，1 个保存失败，请修改后重试')).toBeVisible()
  await expect(dialog.getByRole('tab')).toHaveCount(1)
  await expect(currentEntry(dialog).getByRole('textbox', { name: '游戏账号', exact: true })).toHaveAttribute(
    'aria-invalid',
    'true',
  )
  await expect(
    currentEntry(dialog).getByText('该游戏账号已在库，编码 A00001（待上架），不能重复录入').last(),
  ).toBeVisible()
  await screenshot(page, 'account-entry-duplicate-kept')

  const list = await accounts(page)
  expect(list.total).toBe(3)
  expect(
    list.items
      .slice(0, 2)
      .map((a) => a.loginAccount)
      .sort(),
  ).toEqual(['wz-001', 'wz-003'])
  const first = list.items.find((a) => a.loginAccount === 'wz-001')!
  const third = list.items.find((a) => a.loginAccount === 'wz-003')!
  expect(first.coverScreenshotId).toBeTruthy()
  expect(third.coverScreenshotId).toBeFalsy()
  // The pending images went up after each create, in the order they were added; a copy takes none of them.
  const shots = async (id: string) =>
    (await serviceGet<{ screenshots: { id: string; purpose: string }[] }>(page, `/game-accounts/${id}`)).body
      .screenshots
  const purposes = async (id: string) => (await shots(id)).map((s) => s.purpose)
  expect(await purposes(first.id)).toEqual(['cover', 'product_detail', 'product_detail', 'attribute'])
  expect(await purposes(third.id)).toEqual(['wallet'])
  expect(Object.keys(first.gameAttributes)).toHaveLength(8)
  expect(first.gameAttributes[shotsId]).toEqual(
    (await shots(first.id)).filter((s) => s.purpose === 'attribute').map((s) => s.id),
  )
  const { [shotsId]: _shots, ...withoutShots } = first.gameAttributes
  expect(third.gameAttributes).toEqual(withoutShots)

  // The account's detail, opened afresh, shows the image in its attribute.
  const viewer = await page.context().newPage()
  await viewer.goto(`${service.url}/accounts?accountId=${first.id}`)
  const detail = viewer.getByRole('dialog')
  await detail.getByRole('tab', { name: '游戏资料' }).click()
  const record = detail.getByRole('img', { name: '战绩截图 1' })
  await expect(record).toBeVisible()
  expect(await record.getAttribute('src')).toMatch(/^data:image\/png;base64,/)
  await viewer.close()
})

test('a save whose answer is lost is repeated under the same key and makes one account', async ({ page }) => {
  // On the account list, which reloads when an account is created.
  await signIn(page, service, 'starboss', PASSWORD, '/accounts')
  const rows = page.getByRole('table', { name: '账号数据' }).locator('tbody tr')
  await expect(rows.first()).toBeVisible()
  await page.keyboard.press('Alt+N')
  const dialog = entryDialog(page)
  await expect(dialog).toBeVisible()
  await fillEntry(page, dialog, 'wz-cut-01', { chooseGame: true })

  // The request reaches the service, the answer never reaches the page.
  let cut = 0
  await page.route('**/api/v1/game-accounts', async (route) => {
    if (route.request().method() !== 'POST') return route.fallback()
    cut++
    await route.fetch()
    await route.abort('connectionreset')
  })
  await dialog.getByRole('button', { name: '保存入库' }).click()
  await expect(page.getByText('无法确认服务响应，请检查 API 服务与网络后重试')).toBeVisible()
  expect(cut).toBe(1)
  await expect(currentEntry(dialog).getByRole('textbox', { name: '游戏账号', exact: true })).toHaveValue('wz-cut-01')

  await page.unroute('**/api/v1/game-accounts')
  await dialog.getByRole('button', { name: '保存入库' }).click()
  await expect(page.getByText('已保存账号')).toBeVisible()
  // Continuous creation left a fresh entry with nothing typed: Escape closes without asking.
  await page.keyboard.press('Escape')
  await expect(dialog).toHaveCount(0)
  await expect(rows.first()).toContainText('wz-cut-01')

  const list = await accounts(page)
  expect(list.items.filter((a) => a.loginAccount === 'wz-cut-01')).toHaveLength(1)
  expect(list.total).toBe(4)
})

test('a login bought before: the notice lists the voided account, its data is copied and the cycle counts on', async ({
  page,
}) => {
  await signIn(page, service, 'starboss', PASSWORD, '/account-entry')
  await expect(page.getByRole('heading', { name: '录入账号' })).toBeVisible()
  const earlier = (await accounts(page)).items.find((a) => a.loginAccount === 'wz-001')!
  await call(page, 'POST', `/game-accounts/${earlier.id}/actions/void`, { reason: '账号被找回' }, 200)

  await page.keyboard.press('Alt+N')
  const dialog = entryDialog(page)
  await expect(dialog).toBeVisible()
  const form = currentEntry(dialog)
  // The game and the login by keyboard alone.
  await form.getByRole('combobox', { name: '游戏', exact: true }).focus()
  await page.keyboard.press('Enter')
  await expect(page.getByRole('option', { name: '王者荣耀', exact: true })).toBeVisible()
  await page.keyboard.press('ArrowDown')
  await page.keyboard.press('Enter')
  await expect(form.getByRole('combobox', { name: '游戏', exact: true })).toHaveText('王者荣耀')
  await form.getByRole('textbox', { name: '游戏账号', exact: true }).focus()
  await page.keyboard.type('wz-001')
  await expect(form.getByText('收过这个号：')).toBeVisible()
  await expect(form.getByText(`${earlier.number}（作废号）`)).toBeVisible()
  await expectAccessible(page)

  // By keyboard: the copy replaces the entry with the earlier account's data, the login typed stays.
  await form.getByRole('button', { name: '从旧编码复制资料' }).focus()
  await page.keyboard.press('Enter')
  await expect(page.getByText(`已复制 ${earlier.number} 的资料，回收信息请重新填写`)).toBeVisible()
  const copied = currentEntry(dialog)
  await expect(copied.getByRole('textbox', { name: '游戏账号', exact: true })).toHaveValue('wz-001')
  await expect(copied.getByRole('combobox', { name: '账号类型' })).toHaveText('安卓QQ')
  await expect(copied.getByRole('combobox', { name: '区服' })).toHaveText('安卓区 / 微信一区')
  await expect(copied.getByRole('textbox', { name: '区服名', exact: true })).toHaveValue('微信 8 区')
  await expect(copied.getByRole('spinbutton', { name: '皮肤数量' })).toHaveValue('88')
  await expect(copied.getByRole('textbox', { name: '游戏密码', exact: true })).toHaveValue('')
  await expect(dialog.getByRole('tab')).toHaveCount(1)

  // The password is not copied, so saving without it names the field and sends nothing.
  let posted = 0
  page.on('request', (r) => {
    if (r.method() === 'POST' && new URL(r.url()).pathname === '/api/v1/game-accounts') posted++
  })
  await page.keyboard.press('Control+Enter')
  await expect(copied.getByText('请填写游戏密码')).toBeVisible()
  await expect(copied.getByRole('textbox', { name: '游戏密码', exact: true })).toBeFocused()
  expect(posted).toBe(0)

  await page.keyboard.type('pw-again')
  const created = page.waitForResponse(
    (r) => r.request().method() === 'POST' && new URL(r.url()).pathname === '/api/v1/game-accounts',
  )
  await page.keyboard.press('Control+Enter')
  const answer = (await (await created).json()) as { id: string; cycle: number }
  expect(answer.cycle).toBe(2)
  await expect(page.getByText('已保存账号')).toBeVisible()

  const again = (await accounts(page)).items.find((a) => a.id === answer.id)!
  expect(again.loginAccount).toBe('wz-001')
  // Everything but the image attribute, whose images belong to the earlier account.
  const { [shotsId]: _shots, ...copiedAttributes } = earlier.gameAttributes
  expect(again.gameAttributes).toEqual(copiedAttributes)
})

test('a rule the catalogue tightened meanwhile: the service names the attribute, the corrected entry saves', async ({
  page,
  browser,
}) => {
  await signIn(page, service, 'starboss', PASSWORD, '/account-entry')
  await expect(page.getByRole('heading', { name: '录入账号' })).toBeVisible()
  await page.keyboard.press('Alt+N')
  const dialog = entryDialog(page)
  await fillEntry(page, dialog, 'wz-rule-01', { chooseGame: true })
  const form = currentEntry(dialog)
  const count = form.getByRole('spinbutton', { name: '皮肤数量' })
  await count.fill('88')

  // The operator lowers the limit while the form is open: the form still knows the old rule.
  const operator = await browser.newPage()
  await signIn(operator, service, 'entryops', PASSWORD, '/games')
  await call(
    operator,
    'PATCH',
    `/games/${gameId}/attribute-definitions/${skinsId}`,
    { ...skins, rules: { integer: true, min: 0, max: 50 } },
    200,
  )
  await operator.close()

  await dialog.getByRole('button', { name: '保存入库' }).click()
  await expect(form.getByText('皮肤数量：请输入符合范围要求的数字')).toBeVisible()
  await expect(count).toHaveAttribute('aria-invalid', 'true')
  expect((await accounts(page)).items.filter((a) => a.loginAccount === 'wz-rule-01')).toHaveLength(0)

  await count.fill('40')
  await expect(form.getByText('皮肤数量：请输入符合范围要求的数字')).toHaveCount(0)
  await dialog.getByRole('button', { name: '保存入库' }).click()
  await expect(page.getByText('已保存账号')).toBeVisible()
  const saved = (await accounts(page)).items.find((a) => a.loginAccount === 'wz-rule-01')!
  expect(saved.gameAttributes[skinsId]).toBe(40)
})
