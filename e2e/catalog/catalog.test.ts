// The catalogue against the real service: an operator creates a game with an icon, designs its attribute form
// by dragging and finds it again, builds a server tree and account types; a tenant then reads all of it.
import { expect, test, type Locator, type Page } from '@playwright/test'
import { startService, type Service } from '../support/service'
import { expectAccessible, png, screenshot, serviceGet, signIn } from './support'

const PASSWORD = 'Catalog-Passw0rd!'
let service: Service

test.beforeAll(async () => {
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
async function drag(page: Page, from: Locator, to: Locator, where: 'top' | 'bottom' | 'middle' = 'middle') {
  const a = await from.boundingBox()
  const b = await to.boundingBox()
  if (!a || !b) throw new Error('not shown')
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2)
  await page.mouse.down()
  await page.mouse.move(a.x + a.width / 2 + 5, a.y + a.height / 2 + 5, { steps: 3 })
  const y = where === 'top' ? b.y + 4 : where === 'bottom' ? b.y + b.height - 4 : b.y + b.height / 2
  await page.mouse.move(b.x + b.width / 2, y, { steps: 12 })
  await page.mouse.move(b.x + b.width / 2, y + 1, { steps: 2 })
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
  await expectAccessible(page, editor)
  await screenshot(page, 'catalog-game-editor')
  await editor.getByRole('button', { name: '保存' }).click()
  await expect(editor).toBeHidden()

  const game = card(page, '三角洲行动')
  await expect(game).toBeVisible()
  await expect(game.getByText('启用')).toBeVisible()
  await expect(game.getByText('账号类型 0 个 · 区服 0 个 · 网易')).toBeVisible()
  const stored = (await serviceGet(page, '/games')).body.items[0]
  expect(stored).toMatchObject({ name: '三角洲行动', code: 'SJZXD', vendor: '网易' })
  expect(stored.fieldSettings.uid).toEqual({ required: true, visible: true })
  const icon = await page.request.get(`${service.url}${stored.iconUrl}`)
  expect(icon.status()).toBe(200)
  expect(icon.headers()['content-type']).toBe('image/png')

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

  // A group, dragged onto the canvas.
  await drag(page, palette.getByRole('button', { name: '分组' }), canvas.locator('[data-groups]'))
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

  // A switch, dragged in last.
  await drag(page, palette.getByRole('button', { name: '开关' }), section.locator('[data-section]'), 'bottom')
  await panel.getByRole('textbox', { name: '字段名称' }).fill('可二次实名')

  await expect(dialog.getByText('有未保存的修改')).toBeVisible()
  await expect(dialog.getByText('1 个分组 · 3 个字段')).toBeVisible()
  await expectAccessible(page, dialog)
  await screenshot(page, 'catalog-designer')
  await dialog.getByRole('button', { name: '保存配置' }).click()
  await expect(page.getByText('属性配置已保存')).toBeVisible()
  await expect(dialog.getByText('配置已保存')).toBeVisible()

  // The service holds it in the order of the canvas.
  const game = (await serviceGet(page, '/games')).body.items[0]
  const form = (await serviceGet(page, `/games/${game.id}/attribute-form`)).body
  expect(form.groups.map((g: { name: string }) => g.name)).toEqual(['基础信息'])
  expect(form.definitions.map((d: { label: string; groupId: string }) => [d.label, d.groupId])).toEqual([
    ['段位', form.groups[0].id],
    ['等级', form.groups[0].id],
    ['可二次实名', form.groups[0].id],
  ])
  expect(form.definitions[1]).toMatchObject({
    controlType: 'number',
    rules: { min: 1, max: 60 },
    requiredOnIntake: true,
  })
  expect(form.options.map((o: { label: string }) => o.label)).toEqual(['黄金', '白银'])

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
  await expectAccessible(page, dialog)
  await screenshot(page, 'catalog-attribute-preview')
})
