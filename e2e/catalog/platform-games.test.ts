// The 螃蟹 game list against the real service: a sync waits while no platform login machine is online, a machine
// (a small stand-in speaking the machine interface, since the machines and the platform lie outside the system)
// answers with the platform's games, the operator enables one from the list and creates another from the
// synced-game picker of the new-game editor; by keyboard where a person would, with the accessibility check on
// every dialog.
import { expect, test, type Browser, type Page } from '@playwright/test'
import { startService, type Service } from '../support/service'
import { CATALOG_PASSWORD, addCatalogOperator, expectAccessible, png, screenshot, serviceGet, signIn } from './support'

const PASSWORD = CATALOG_PASSWORD
let service: Service

test.beforeAll(async () => {
  service = await startService()
  await addCatalogOperator(service)
  await service.admin(
    'create-platform-user',
    'machineops',
    PASSWORD,
    '--name',
    '机房',
    '--permissions',
    'platform.channels.view,platform.channels.manage',
  )
})
test.afterAll(async () => {
  await service?.stop()
})

test.use({ viewport: { width: 1440, height: 900 } })
test.describe.configure({ mode: 'serial' })

/** The platform's login machine: signs in, registers, takes the waiting sync and answers with these games. */
async function machineAnswers(browser: Browser, result: unknown) {
  const context = await browser.newContext()
  try {
    const page = await context.newPage()
    await signIn(page, service, 'machineops', PASSWORD, '/')
    const api = context.request
    const registered = await api.post(`${service.url}/api/v1/agent/register`, { data: { deviceName: '平台机房' } })
    expect(registered.status()).toBe(200)
    const { token } = (await registered.json()) as { token: string }
    const headers = { 'X-Agent-Token': token }
    const poll = await api.post(`${service.url}/api/v1/agent/poll`, { data: { max: 10 }, headers })
    const { items } = (await poll.json()) as { items: { id: string; kind: string }[] }
    const sync = items.find((i) => i.kind === 'sync-platform-games')
    expect(sync, JSON.stringify(items)).toBeTruthy()
    const done = await api.post(`${service.url}/api/v1/agent/work/${sync!.id}/result`, {
      data: { ok: true, result },
      headers,
    })
    expect(done.status()).toBe(204)
  } finally {
    await context.close()
  }
}

const dialog = (page: Page) => page.getByRole('dialog', { name: '螃蟹游戏' })

test('a sync waits for the machine; the machine answers and the operator enables a game from the list', async ({
  page,
  browser,
}) => {
  await signIn(page, service, 'catalogops', PASSWORD, '/games')
  await page.getByRole('button', { name: '螃蟹游戏' }).focus()
  await page.keyboard.press('Enter')
  await expect(dialog(page)).toBeVisible()
  await expect(dialog(page).getByText('尚未同步')).toBeVisible()
  await expect(dialog(page).getByText('暂无记录，平台登录机上线后点「立即同步」')).toBeVisible()
  await expect(dialog(page).getByText('尚未有平台登录机上线')).toBeVisible()

  await dialog(page).getByRole('button', { name: '立即同步' }).click()
  await expect(page.getByText('平台登录机离线，同步已排队，上线后自动执行')).toBeVisible()
  await expectAccessible(page)

  const icon = `data:image/png;base64,${png(32, 32, [220, 80, 40]).toString('base64')}`
  await machineAnswers(browser, {
    games: [
      { platformGameId: '101', name: '三角洲行动', opened: true, batchImport: true },
      { platformGameId: '102', name: '原神', opened: false, iconUrl: icon },
    ],
    panzhiGames: [{ id: '9001', name: '三角洲行动' }],
  })
  await page.keyboard.press('Escape')
  await expect(dialog(page)).toBeHidden()
  await page.getByRole('button', { name: '螃蟹游戏' }).click()
  const table = dialog(page).getByRole('table', { name: '螃蟹游戏' })
  await expect(table.getByRole('row', { name: /三角洲行动/ })).toBeVisible()
  await expect(table.getByRole('row', { name: /原神/ })).toBeVisible()
  await expect(dialog(page).getByText(/共 2 个，商家已开通 1 个 · 待适配 0 个 · 已适配 0 个/)).toBeVisible()
  await expect(table.getByText('支持批量导入')).toBeVisible()
  await screenshot(page, 'catalog-platform-games')

  await dialog(page).getByRole('button', { name: '启用三角洲行动' }).click()
  const enable = page.getByRole('dialog', { name: '启用「三角洲行动」' })
  await expect(enable).toBeVisible()
  // The exact 盼之 match is filled in at once.
  await expect(enable.getByLabel('盼之游戏 ID')).toHaveValue('9001')
  await expectAccessible(page)
  await enable.getByLabel('盼之游戏 ID').fill('x1')
  await enable.getByRole('button', { name: '确认启用' }).click()
  await expect(enable.getByText('盼之游戏 ID 只能是数字')).toBeVisible()
  await enable.getByRole('button', { name: '三角洲行动 · 9001' }).click()
  await enable.getByLabel('盼之游戏 ID').press('Enter')
  await expect(page.getByText('已启用「三角洲行动」，适配完成后标记已适配')).toBeVisible()
  await expect(enable).toBeHidden()
  const enabledRow = table.getByRole('row', { name: /三角洲行动/ })
  await expect(enabledRow.getByText('待适配')).toBeVisible()
  await expect(enabledRow.getByText('已关联「三角洲行动」')).toBeVisible()
  await expect(enabledRow.getByText('账号类型 0 · 区服 0 · 属性 0')).toBeVisible()

  // Adapting needs an enabled account type: the service's refusal is shown and the row stays.
  await enabledRow.getByRole('button', { name: '标记三角洲行动已适配' }).click()
  await page.getByRole('alertdialog').getByRole('button', { name: '标记已适配' }).click()
  await expect(page.getByText('游戏需至少一个启用的账号类型才能标记已适配')).toBeVisible()
  await page.getByRole('alertdialog').getByRole('button', { name: '取消' }).click()
  await page.keyboard.press('Escape')

  // The catalogue page heard of the change: the linked game is a card now.
  await expect(page.getByRole('listitem', { name: '三角洲行动' })).toBeVisible()
})

test('the operator creates a game from the synced-game picker; it keeps the name and the icon', async ({ page }) => {
  await signIn(page, service, 'catalogops', PASSWORD, '/games')
  await page.getByRole('button', { name: '新增游戏' }).click()
  const editor = page.getByRole('dialog', { name: '新增游戏' })
  await expect(editor.getByText('从已同步游戏创建')).toBeVisible()
  await expect(editor.getByText('螃蟹目录还有 1 个未启用游戏，创建后自动带上名称、图标和平台关联')).toBeVisible()
  await editor.getByRole('textbox', { name: '搜索已同步游戏' }).fill('不存在')
  await expect(editor.getByText('没有匹配的未启用游戏')).toBeVisible()
  await editor.getByRole('textbox', { name: '搜索已同步游戏' }).fill('原')
  await expect(editor.getByText('找到 1 个，创建后自动带上名称、图标和平台关联')).toBeVisible()
  await expectAccessible(page)
  await screenshot(page, 'catalog-synced-game-picker')

  await editor.getByRole('button', { name: '创建原神' }).click()
  const enable = page.getByRole('dialog', { name: '启用「原神」' })
  await expect(enable.getByText('没有名称相近的盼之游戏')).toBeVisible()
  await enable.getByRole('button', { name: '确认启用' }).click()
  await expect(page.getByText('已创建「原神」，适配完成后在「螃蟹游戏」标记已适配')).toBeVisible()
  await expect(editor).toBeHidden()

  const card = page.getByRole('listitem', { name: '原神' })
  await expect(card).toBeVisible()
  const games = await serviceGet<{ items: { name: string; code: string; iconUrl: string }[] }>(page, '/games')
  const made = games.body.items.find((g) => g.name === '原神')
  expect(made?.code).toBe('YS')
  expect(made?.iconUrl).toMatch(/^\/api\/v1\/catalog\/images\//)
  await expect(card.locator('img')).toHaveAttribute('src', made!.iconUrl)
})
