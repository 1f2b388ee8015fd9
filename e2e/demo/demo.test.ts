// The demo company as a newcomer meets it: `workbench-service demo` fills the data folder of a running service,
// and the dealer signing in with the printed login lands in 演示号商 with its stock on the account page.
import { execFile } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { expect, test, type Browser, type Page } from '@playwright/test'
import { accessibilityProblems } from '../support/axe'
import { startService, type Service } from '../support/service'
import { SCREENSHOTS, signInThroughForm } from '../sign-in/support'

const binary = fileURLToPath(new URL('../../build/bin/workbench-service', import.meta.url))
let service: Service
let printed = ''

function passwordOf(username: string): string {
  const match = new RegExp(`用户名：${username}  密码：(\\S+)`).exec(printed)
  if (!match) throw new Error(`no password for ${username} in:\n${printed}`)
  return match[1]
}

async function signedIn(browser: Browser, username: string): Promise<Page> {
  const context = await browser.newContext({
    locale: 'zh-CN',
    timezoneId: 'Asia/Shanghai',
    viewport: { width: 1440, height: 900 },
  })
  const page = await context.newPage()
  await signInThroughForm(page, service, username, passwordOf(username))
  return page
}

async function screenshot(page: Page, name: string) {
  mkdirSync(SCREENSHOTS, { recursive: true })
  await page.emulateMedia({ reducedMotion: 'reduce' })
  await page.screenshot({ path: join(SCREENSHOTS, `${name}.png`) })
}

test.beforeAll(async () => {
  service = await startService()
  const { stdout } = await promisify(execFile)(binary, ['demo', '--data', service.dataDir], {
    env: { ...process.env, LANG: 'C.UTF-8' },
  })
  printed = stdout
})
test.afterAll(async () => {
  await service?.stop()
})

const table = (page: Page) => page.getByRole('table', { name: '账号数据' })

test('the demo administrator signs in to 演示号商 and finds its stock on the account page', async ({ browser }) => {
  const page = await signedIn(browser, 'demo_admin')
  await page.goto(`${service.url}/accounts`)
  await expect(page).toHaveURL(/\/accounts\?tab=manage$/)
  await expect(page.getByText('演示号商').first()).toBeVisible()
  const rows = table(page).locator('tbody tr')
  await expect(rows.first()).toBeVisible()
  expect(await rows.count()).toBeGreaterThan(5)
  // Titles and games read like a dealer's stock.
  await expect(table(page)).toContainText(/王者荣耀|和平精英|原神|三角洲行动/)
  await expect(page.getByLabel('库存汇总')).toContainText('待上架')
  // Every row of the first page keeps one height once its covers have loaded: long texts and badges stay on one
  // line, and the cover cell keeps its 64 px box whether the account has a cover or not.
  await expect(table(page).locator('tbody tr img[alt$="商品首图"]').first()).toBeVisible()
  await expect(table(page).locator('tbody tr [aria-hidden="true"].animate-pulse')).toHaveCount(0)
  const heights = await rows.evaluateAll((list) => list.map((row) => row.getBoundingClientRect().height))
  expect(heights.length).toBeGreaterThan(5)
  const spread = Math.max(...heights) - Math.min(...heights)
  expect(spread, `row heights ${heights.join(', ')}`).toBeLessThanOrEqual(1)
  expect(
    await accessibilityProblems(page, { exclude: ['header[data-drag-region]', 'nav[aria-label="侧边栏"]'] }),
  ).toEqual([])
  await screenshot(page, 'demo-accounts-1440')

  // The generated screenshots are pictures a browser decodes: the first account that has some, its first one.
  const picture = await page.evaluate(async () => {
    const list = (await (await fetch('/api/v1/game-accounts?statuses=all&pageSize=20')).json()) as {
      items: { id: string }[]
    }
    for (const { id } of list.items) {
      const detail = (await (await fetch(`/api/v1/game-accounts/${id}`)).json()) as { screenshots?: { id: string }[] }
      const shot = detail.screenshots?.[0]
      if (!shot) continue
      const answer = (await (await fetch(`/api/v1/game-accounts/${id}/screenshots/${shot.id}`)).json()) as {
        mimeType: string
        data: string
      }
      const img = new Image()
      img.src = `data:${answer.mimeType};base64,${answer.data}`
      await img.decode()
      return { width: img.naturalWidth, height: img.naturalHeight }
    }
    return null
  })
  expect(picture).not.toBeNull()
  expect(picture!.width * picture!.height).toBe(360 * 640)

  // The whole inventory of the demo, beyond the stock tab.
  const all = await page.evaluate(async () => {
    const response = await fetch('/api/v1/game-accounts?statuses=all&pageSize=1')
    return (await response.json()) as { total: number }
  })
  expect(all.total).toBe(300)
})

test('an employee of the demo signs in with the printed login and sees the same stock', async ({ browser }) => {
  const page = await signedIn(browser, 'demo_seller')
  await page.goto(`${service.url}/accounts`)
  await expect(table(page).locator('tbody tr').first()).toBeVisible()
  await expect(table(page)).toContainText(/王者荣耀|和平精英|原神|三角洲行动/)
  await screenshot(page, 'demo-accounts-seller-1440')
})
