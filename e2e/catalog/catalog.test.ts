// The catalogue against the real service: an operator creates a game with an icon, designs its attribute form
// by dragging and finds it again, builds a server tree and account types; a tenant then reads all of it.
import { expect, test, type Locator, type Page } from '@playwright/test'
import { startService, type Service } from '../support/service'
import { CATALOG_PASSWORD, addCatalogOperator, expectAccessible, png, screenshot, serviceGet, signIn } from './support'

interface Named {
  id: string
  name: string
  label: string
  code: string
  groupId: string
  gameId: string
  parentId: string
  enabled: boolean
  sortOrder: number
  [more: string]: unknown
}
interface GameAnswer extends Named {
  iconUrl: string
  fieldSettings: Record<string, unknown>
  accountTypes: Named[]
}
type Games = { items: GameAnswer[] }
type Form = { groups: Named[]; definitions: Named[]; options: Named[] }

const PASSWORD = CATALOG_PASSWORD
let service: Service

test.beforeAll(async () => {
  service = await startService()
  await addCatalogOperator(service)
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
})
test.afterAll(async () => {
  await service?.stop()
})

test.use({ viewport: { width: 1440, height: 900 } })
test.describe.configure({ mode: 'serial' })

const card = (page: Page, name: string) => page.getByRole('listitem', { name })

/** Drags the locator onto the target with real mouse moves, as a person does (the lists use pointer events). */
async function drag(
  page: Page,
  from: Locator,
  to: Locator,
  where: 'top' | 'bottom' | 'middle' = 'middle',
  whileHeld?: () => Promise<void>,
) {
  const a = await from.boundingBox()
  const b = await to.boundingBox()
  if (!a || !b) throw new Error('not shown')
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2)
  await page.mouse.down()
  await page.mouse.move(a.x + a.width / 2 + 5, a.y + a.height / 2 + 5, { steps: 3 })
  const y = where === 'top' ? b.y + 4 : where === 'bottom' ? b.y + b.height - 4 : b.y + b.height / 2
  await page.mouse.move(b.x + b.width / 2, y, { steps: 12 })
  await page.mouse.move(b.x + b.width / 2, y + 1, { steps: 2 })
  if (whileHeld) await whileHeld()
  await page.mouse.up()
}

test('the operator creates a game with an icon; its code comes from the pinyin of its name', async ({ page }) => {
  await signIn(page, service, 'catalogops', PASSWORD, '/games')
  await expect(page.getByText('暂无游戏')).toBeVisible()
  await expectAccessible(page)

  await page.getByRole('button', { name: '新增游戏' }).click()
  const editor = page.getByRole('dialog', { name: '新增游戏' })
  await expect(editor).toBeVisible()
  await editor.getByRole('textbox', { name: '名称', exact: true }).fill('三角洲行动')
  await expect(editor.getByText('留空将按拼音首字母生成 SJZXD')).toBeVisible()
  await editor.getByRole('textbox', { name: '所属厂商' }).fill('网易')
  // A new game of 网易 has UID required on intake.
  await expect(editor.getByRole('checkbox', { name: 'UID入库必填' })).toBeChecked()
  await editor.getByTestId('icon-file').setInputFiles({ name: 'icon.png', mimeType: 'image/png', buffer: png(96, 96) })
  await expect(editor.getByRole('img', { name: '游戏图标预览' })).toBeVisible()
  await expectAccessible(page)
  await screenshot(page, 'catalog-game-editor')
  await editor.getByRole('button', { name: '保存' }).click()
  await expect(editor).toBeHidden()

  const game = card(page, '三角洲行动')
  await expect(game).toBeVisible()
  await expect(game.getByText('启用')).toBeVisible()
  await expect(game.getByText('账号类型 0 个 · 区服 0 个 · 网易')).toBeVisible()
  const stored = (await serviceGet<Games>(page, '/games')).body.items[0]
  expect(stored).toMatchObject({ name: '三角洲行动', code: 'SJZXD', vendor: '网易' })
  expect(stored.fieldSettings.uid).toEqual({ required: true, visible: true })
  const icon = await page.request.get(`${service.url}${stored.iconUrl}`)
  expect(icon.status()).toBe(200)
  expect(icon.headers()['content-type']).toBe('image/png')

  // A second game under another initial brings the letter tabs.
  await page.getByRole('button', { name: '新增游戏' }).click()
  await editor.getByRole('textbox', { name: '名称', exact: true }).fill('原神')
  await editor.getByRole('switch', { name: '启用' }).click()
  await editor.getByRole('button', { name: '保存' }).click()
  await expect(editor).toBeHidden()
  const initials = page.getByRole('radiogroup', { name: '游戏名称首字母' })
  await expect(initials.getByText('Y', { exact: true })).toBeVisible()
  await expect(card(page, '原神').getByText('停用')).toBeVisible()
  await initials.getByText('S', { exact: true }).click()
  await expect(card(page, '原神')).toBeHidden()
  await initials.getByText('全部', { exact: true }).click()

  // Searching by pinyin initials finds it; another name does not.
  await page.getByRole('textbox', { name: '搜索游戏' }).fill('sjz')
  await expect(game).toBeVisible()
  await page.getByRole('textbox', { name: '搜索游戏' }).fill('wzry')
  await expect(page.getByText('没有匹配的游戏')).toBeVisible()
  await page.getByRole('textbox', { name: '搜索游戏' }).fill('')
  await screenshot(page, 'catalog-games')
})

test('the operator designs the attribute form by dragging, saves it and finds it again; the preview matches', async ({
  page,
}) => {
  await signIn(page, service, 'catalogops', PASSWORD, '/games')
  await card(page, '三角洲行动').getByRole('button', { name: '属性配置' }).click()
  const dialog = page.getByRole('dialog', { name: '三角洲行动属性配置' })
  await expect(dialog.getByText('暂无启用字段')).toBeVisible()
  await dialog.getByRole('button', { name: '表单设计' }).click()
  const canvas = dialog.getByRole('main', { name: '表单画布' })
  const palette = dialog.getByRole('complementary', { name: '组件' })
  const panel = dialog.getByRole('complementary', { name: '属性' })

  // A group, dragged onto the canvas; while it is held the canvas offers the last place.
  await drag(
    page,
    palette.getByRole('button', { name: '分组' }),
    canvas.locator('[data-groups]'),
    'middle',
    async () => {
      await expect(canvas.getByText('放到最后')).toBeVisible()
    },
  )
  await expect(canvas.getByText('放到最后')).toHaveCount(0)
  const group = canvas.getByRole('region', { name: '新分组' })
  await expect(group).toBeVisible()
  await panel.getByRole('textbox', { name: '分组名称' }).fill('基础信息')
  const section = canvas.getByRole('region', { name: '基础信息' })

  // A select with two options, dragged into the group.
  await drag(page, palette.getByRole('button', { name: '单选下拉' }), section.locator('[data-section]'))
  await expect(section.getByText('单选下拉', { exact: true }).first()).toBeVisible()
  await panel.getByRole('textbox', { name: '字段名称' }).fill('段位')
  await panel.getByRole('button', { name: '批量添加' }).click()
  await page.getByRole('textbox', { name: '每行一个选项名称' }).fill('黄金\n白银\n黄金')
  await page.getByRole('button', { name: '添加', exact: true }).click()
  await expect(panel.getByRole('textbox', { name: '选项 2 名称' })).toHaveValue('白银')
  await expect(panel.getByRole('textbox', { name: '选项 3 名称' })).toHaveCount(0)

  // A number with bounds, dragged in after it.
  await drag(page, palette.getByRole('button', { name: '数字' }), section.locator('[data-section]'), 'bottom')
  await panel.getByRole('textbox', { name: '字段名称' }).fill('等级')
  await panel.getByRole('spinbutton', { name: '最小值' }).fill('1')
  await panel.getByRole('spinbutton', { name: '最大值' }).fill('60')
  await panel.getByRole('switch', { name: '入库必填' }).click()

  // A switch, dragged in last; while it is held every section offers its end.
  await drag(
    page,
    palette.getByRole('button', { name: '开关' }),
    section.locator('[data-section]'),
    'bottom',
    async () => {
      await expect(section.getByText('放到这里')).toBeVisible()
    },
  )
  await expect(canvas.getByText('放到这里')).toHaveCount(0)
  await panel.getByRole('textbox', { name: '字段名称' }).fill('可二次实名')

  await expect(dialog.getByText('有未保存的修改')).toBeVisible()
  await expect(dialog.getByText('1 个分组 · 3 个字段')).toBeVisible()
  await expectAccessible(page)
  await screenshot(page, 'catalog-designer')
  await dialog.getByRole('button', { name: '保存配置' }).click()
  await expect(page.getByText('属性配置已保存')).toBeVisible()
  await expect(dialog.getByText('配置已保存')).toBeVisible()

  // The service holds it in the order of the canvas.
  const game = (await serviceGet<Games>(page, '/games')).body.items[0]
  const form = (await serviceGet<Form>(page, `/games/${game.id}/attribute-form`)).body
  expect(form.groups.map((g) => g.name)).toEqual(['基础信息'])
  expect(form.definitions.map((d) => [d.label, d.groupId])).toEqual([
    ['段位', form.groups[0].id],
    ['等级', form.groups[0].id],
    ['可二次实名', form.groups[0].id],
  ])
  expect(form.definitions[1]).toMatchObject({
    controlType: 'number',
    rules: { min: 1, max: 60 },
    requiredOnIntake: true,
  })
  expect(form.options.map((o) => o.label)).toEqual(['黄金', '白银'])

  // Reopened, the designer shows what was saved.
  await dialog.getByRole('button', { name: '关闭' }).click()
  await expect(dialog).toBeHidden()
  await card(page, '三角洲行动').getByRole('button', { name: '属性配置' }).click()
  await expect(dialog.getByText('1 个分组 · 3 个字段')).toBeVisible()

  // The preview renders the same fields, and checks the intake phase.
  const preview = dialog.getByRole('form', { name: '录入预览表单' })
  await expect(preview.getByRole('heading', { name: '游戏资料 / 基础信息' })).toBeVisible()
  await expect(preview.getByRole('radiogroup', { name: '段位' }).getByText('黄金')).toBeVisible()
  await expect(preview.getByRole('spinbutton', { name: '等级' })).toBeVisible()
  await expect(preview.getByRole('switch', { name: '可二次实名' })).toBeVisible()
  await preview.getByRole('button', { name: '校验游戏属性' }).click()
  await expect(preview.getByText('此步骤必填')).toBeVisible()
  await preview.getByRole('spinbutton', { name: '等级' }).fill('61')
  await preview.getByRole('button', { name: '校验游戏属性' }).click()
  await expect(preview.getByText('请输入符合范围要求的数字')).toBeVisible()
  await preview.getByRole('spinbutton', { name: '等级' }).fill('30')
  await preview.getByRole('button', { name: '校验游戏属性' }).click()
  await expect(preview.getByText('当前阶段的游戏属性校验通过')).toBeVisible()
  await expectAccessible(page)
  await screenshot(page, 'catalog-attribute-preview')
})

test('the operator builds a server tree of a region with two servers and orders two account types', async ({
  page,
}) => {
  await signIn(page, service, 'catalogops', PASSWORD, '/games')
  await card(page, '三角洲行动').getByRole('button', { name: '区服' }).click()
  await expect(page).toHaveURL(/\/game-servers\?gameId=/)
  const panel = page.getByRole('region', { name: '三角洲行动' })
  await expect(panel.getByText('未配置，账号无法录入')).toBeVisible()
  await expect(panel.getByText('暂无内容，请先新增')).toBeVisible()
  await expectAccessible(page)

  // A region, then two servers inside it.
  await panel.getByRole('button', { name: '新增大区' }).click()
  const editor = page.getByRole('dialog', { name: '新增游戏区服' })
  await editor.getByRole('textbox', { name: '名称' }).fill('官服')
  await expectAccessible(page)
  await editor.getByRole('button', { name: '保存' }).click()
  await expect(editor).toBeHidden()
  const tree = panel.getByRole('list', { name: '三角洲行动区服树' })
  for (const server of ['零号大坝', '长弓溪谷']) {
    await tree.getByText('官服', { exact: true }).hover()
    await tree.getByRole('button', { name: '在官服下新增服务器' }).click()
    await expect(editor.getByRole('combobox', { name: '所属大区' })).toHaveText('官服')
    await editor.getByRole('textbox', { name: '名称' }).fill(server)
    // Saved by keyboard: Enter in the form submits it.
    await editor.getByRole('textbox', { name: '名称' }).press('Enter')
    await expect(editor).toBeHidden()
  }
  await expect(tree.getByText('零号大坝')).toBeVisible()
  await expect(tree.getByText('长弓溪谷')).toBeVisible()
  const strip = panel.getByRole('group', { name: '区服统计' }).or(panel.getByLabel('区服统计'))
  await expect(strip.first()).toContainText('大区')

  // Two account types, the second moved up before saving.
  await panel.getByRole('button', { name: '维护账号类型' }).click()
  const types = page.getByRole('dialog', { name: '三角洲行动账号类型' })
  await expect(types.getByText('还没有账号类型，游戏需至少一个启用的账号类型才能标记已适配')).toBeVisible()
  await types.getByRole('button', { name: '新增账号类型' }).click()
  await types.getByRole('textbox', { name: '第 1 行名称' }).fill('安卓QQ')
  await types.getByRole('button', { name: '新增账号类型' }).click()
  await types.getByRole('textbox', { name: '第 2 行名称' }).fill('苹果微信')
  await types.getByRole('textbox', { name: '第 2 行编码' }).fill('IOSWX')
  await types.getByRole('button', { name: '上移' }).nth(1).click()
  await expect(types.getByRole('textbox', { name: '第 1 行名称' })).toHaveValue('苹果微信')
  await expectAccessible(page)
  await types.getByRole('button', { name: '保存' }).click()
  await expect(page.getByText('账号类型已保存')).toBeVisible()
  await expect(types).toBeHidden()
  await expect(panel.getByText('启用 2 / 2 个')).toBeVisible()
  await screenshot(page, 'catalog-game-servers')

  const game = (await serviceGet<Games>(page, '/games')).body.items[0]
  expect(game.accountTypes.map((t) => [t.name, t.code, t.sortOrder])).toEqual([
    ['苹果微信', 'IOSWX', 0],
    ['安卓QQ', 'AZQQ', 1],
  ])
  const servers = (await serviceGet<{ items: Named[] }>(page, '/game-servers')).body.items
  const region = servers.find((s) => s.name === '官服')!
  expect(region).toMatchObject({ code: 'GF', parentId: '' })
  expect(servers.filter((s) => s.parentId === region.id).map((s) => [s.name, s.code])).toEqual([
    ['零号大坝', 'LHDB'],
    ['长弓溪谷', 'CGXG'],
  ])
})

test('a tenant user reads the new game, its types, servers and attribute form', async ({ page }) => {
  await signIn(page, service, 'starboss', PASSWORD, '/workbench')
  const games = (await serviceGet<Games>(page, '/games')).body.items
  // Disabled games too: accounts that hold them still show them.
  expect(games.map((g) => [g.name, g.enabled])).toEqual([
    ['三角洲行动', true],
    ['原神', false],
  ])
  expect(games[0].accountTypes.filter((t) => t.enabled).map((t) => t.name)).toEqual(['苹果微信', '安卓QQ'])
  const servers = (await serviceGet<{ items: Named[] }>(page, '/game-servers')).body.items
  expect(servers.map((s) => s.name).sort()).toEqual(['官服', '长弓溪谷', '零号大坝'].sort())
  const form = await serviceGet<Form>(page, `/games/${games[0].id}/attribute-form`)
  expect(form.status).toBe(200)
  expect(form.body.definitions.map((d) => d.label)).toEqual(['段位', '等级', '可二次实名'])
  // Writing stays the platform's.
  const refused = await page.evaluate(async () => {
    const answer = await fetch('/api/v1/games', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
      body: JSON.stringify({ name: '租户的游戏' }),
    })
    return answer.status
  })
  expect(refused).toBe(403)
})

test('the designer works by keyboard: add, name, save, delete, and the discard question on Escape', async ({
  page,
}) => {
  await signIn(page, service, 'catalogops', PASSWORD, '/games')
  const open = card(page, '三角洲行动').getByRole('button', { name: '属性配置' })
  await open.focus()
  await page.keyboard.press('Enter')
  const dialog = page.getByRole('dialog', { name: '三角洲行动属性配置' })
  await dialog.getByRole('button', { name: '表单设计' }).focus()
  await page.keyboard.press('Enter')
  const palette = dialog.getByRole('complementary', { name: '组件' })
  const panel = dialog.getByRole('complementary', { name: '属性' })

  // A palette button adds a text field after nothing selected (ungrouped) and puts the cursor in its name.
  await palette.getByRole('button', { name: '文本', exact: true }).focus()
  await page.keyboard.press('Enter')
  const name = panel.getByRole('textbox', { name: '字段名称' })
  await expect(name).toBeFocused()
  await page.keyboard.type('昵称')
  await expect(dialog.getByText('1 个分组 · 4 个字段')).toBeVisible()

  // Escape with unsaved changes asks first; keeping on editing keeps the dialog.
  await page.keyboard.press('Escape')
  const question = page.getByRole('alertdialog', { name: '放弃未保存的配置？' })
  await expect(question.getByText('本次新增或修改的字段尚未保存')).toBeVisible()
  await expectAccessible(page)
  await question.getByRole('button', { name: '继续编辑' }).press('Enter')
  await expect(question).toBeHidden()
  await expect(dialog).toBeVisible()

  await dialog.getByRole('button', { name: '保存配置' }).focus()
  await page.keyboard.press('Enter')
  await expect(dialog.getByText('配置已保存')).toBeVisible()

  // Deleting the saved field asks, then acts on the service at once.
  const canvas = dialog.getByRole('main', { name: '表单画布' })
  await canvas.getByRole('button', { name: '昵称', exact: true }).focus()
  await page.keyboard.press('Enter')
  await panel.getByRole('button', { name: '删除字段' }).focus()
  await page.keyboard.press('Enter')
  const confirm = page.getByRole('alertdialog', { name: '删除字段' })
  await expect(
    confirm.getByText('确认删除字段「昵称」？同时移除字段选项，已有账号使用的字段不能删除，请改为停用'),
  ).toBeVisible()
  await confirm.getByRole('button', { name: '确认删除' }).press('Enter')
  await expect(page.getByText('删除成功')).toBeVisible()
  await expect(dialog.getByText('1 个分组 · 3 个字段')).toBeVisible()

  // Nothing unsaved now: Escape closes at once.
  await page.keyboard.press('Escape')
  await expect(dialog).toBeHidden()
})

test('with the catalogue locked the operator only reads it, and the service refuses the writes', async ({ page }) => {
  await service.admin('catalog', 'lock')
  try {
    await signIn(page, service, 'catalogops', PASSWORD, '/games')
    // The lock reaches a signed-in session within a second (the identity is worked out again).
    await expect(async () => {
      await page.reload()
      await expect(page.getByText('游戏目录由平台统一维护')).toBeVisible({ timeout: 2000 })
    }).toPass({ timeout: 15_000 })
    await expect(page.getByRole('button', { name: '新增游戏' })).toHaveCount(0)
    const game = card(page, '三角洲行动')
    await expect(game.getByRole('button', { name: '编辑' })).toHaveCount(0)
    await game.getByRole('button', { name: '属性配置' }).click()
    const dialog = page.getByRole('dialog', { name: '三角洲行动属性配置' })
    await expect(dialog.getByRole('form', { name: '录入预览表单' })).toBeVisible()
    await expect(dialog.getByRole('button', { name: '表单设计' })).toHaveCount(0)
    await expect(dialog.getByRole('button', { name: '保存配置' })).toHaveCount(0)
    await expectAccessible(page)
    const me = await serviceGet<{ catalogLocked: boolean; permissions: string[] }>(page, '/auth/me')
    expect(me.body.catalogLocked).toBe(true)
    expect(me.body.permissions).not.toContain('platform.catalog.manage')
    const status = await page.evaluate(async () => {
      const answer = await fetch('/api/v1/games', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
        body: JSON.stringify({ name: '锁定时的游戏' }),
      })
      return answer.status
    })
    expect(status).toBe(403)
  } finally {
    await service.admin('catalog', 'unlock')
  }
})
