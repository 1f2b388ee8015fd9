// A browser page whose service goes away and comes back: reloaded in between, it still starts from the files the
// browser kept, says the service cannot be reached, and turns into the page again by itself once the service
// answers, as the desktop host does with its built-in files.
import { expect, test } from '@playwright/test'
import { accessibilityProblems } from '../support/axe'
import { startService, type Service } from '../support/service'
import { createTenant, screenshot, signInThroughForm } from '../sign-in/support'

const PASSWORD = 'Passw0rd!'
let service: Service

test.beforeAll(async () => {
  service = await startService()
  await createTenant(service, '断线测试公司', 'outage', PASSWORD)
})
test.afterAll(async () => {
  await service?.stop()
})

test.use({ viewport: { width: 1440, height: 900 } })

test('a workspace address opened while the service is away reconnects by itself when it is back', async ({
  page,
}) => {
  await signInThroughForm(page, service, 'outage', PASSWORD)
  const home = new URL(page.url()).pathname
  expect(home).not.toBe('/login')
  // The worker that keeps the files is in charge of the page before the service goes.
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined))
  await page.reload()
  await expect.poll(() => page.evaluate(() => navigator.serviceWorker.controller !== null)).toBe(true)

  await service.halt()
  try {
    await page.goto(`${service.url}/workbench`)
    await expect(page.getByText(/服务恢复后自动重新连接/)).toBeVisible()
    await screenshot(page, 'workspace-service-away')
    expect(await accessibilityProblems(page)).toEqual([])
  } finally {
    await service.resume()
  }
  // No click, no reload: the page retries on its own and ends where this login belongs.
  await expect(page.getByText(/服务恢复后自动重新连接/)).toHaveCount(0, { timeout: 15_000 })
  await expect(page).toHaveURL((url) => url.pathname === home)
  await expect(page.getByRole('heading', { level: 1 })).toBeVisible()
})

test('the no-access page opened while the service is away learns who is signed in once it is back', async ({
  page,
}) => {
  await signInThroughForm(page, service, 'outage', PASSWORD)
  await page.goto(`${service.url}/no-access`)
  await expect(page.getByRole('heading', { name: '暂无可打开的租户页面' })).toBeVisible()
  await expect.poll(() => page.evaluate(() => navigator.serviceWorker.controller !== null)).toBe(true)

  await service.halt()
  try {
    await page.reload()
    // Not knowing who is here yet, it says what fits a member.
    await expect(page.getByRole('heading', { name: '暂无功能访问权限' })).toBeVisible()
  } finally {
    await service.resume()
  }
  await expect(page.getByRole('heading', { name: '暂无可打开的租户页面' })).toBeVisible({ timeout: 15_000 })
})
