// Start-up against the real service in chromium: a workspace address without a session ends on the sign-in page
// with the way back in `redirect`; a signed-in reload while the service is down shows the error screen, which
// reconnects by itself once the service is back.
import { existsSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { test, expect, type Page } from '@playwright/test'
import { encryptCompact, validateKeySet } from '../../client/core/api/jwe'
import { startService, type Service } from '../support/service'
import { halt } from './support'

const dist = fileURLToPath(new URL('../../dist', import.meta.url))
const screenshots = fileURLToPath(new URL('../../build/screenshots', import.meta.url))
const tenantAdmin = { username: 'startupboss', password: 'Startup-Passw0rd!' }

let service: Service

test.beforeAll(async () => {
  service = await startService()
  await service.admin('create-tenant', '启动测试公司', tenantAdmin.username, tenantAdmin.password)
})

test.afterAll(async () => {
  await service?.stop()
})

/** Signs the page's browser context in through the encrypted call, with a body made by the client's own code. */
async function signIn(page: Page) {
  const keys = await (await page.request.get(`${service.url}/api/v1/common/jwe/public_keys`)).json()
  const body = JSON.stringify({ ...tenantAdmin, rememberAccount: true, client: 'web' })
  const token = await encryptCompact(body, validateKeySet(keys))
  const answer = await page.request.post(`${service.url}/api/v1/auth/login`, {
    headers: { 'Content-Type': 'application/jose' },
    data: token,
  })
  expect(answer.ok(), await answer.text()).toBe(true)
}

/** Serves the built pages from disk, as the desktop host does from its asset table, whatever the service does. */
async function servePagesLocally(page: Page) {
  await page.route(
    (url) => url.origin === service.url && !url.pathname.startsWith('/api/'),
    async (route) => {
      const path = new URL(route.request().url()).pathname
      const file = join(dist, path)
      const asset = path !== '/' && existsSync(file) && statSync(file).isFile()
      await route.fulfill({ path: asset ? file : join(dist, 'index.html') })
    },
  )
}

const loader = (page: Page) => page.getByRole('status', { name: '正在进入工作台' })

test('a workspace route without a session ends on /login with redirect', async ({ page }) => {
  await page.goto(`${service.url}/accounts?accountId=1`)
  await expect(page).toHaveURL((url) => url.pathname === '/login')
  const url = new URL(page.url())
  expect(url.searchParams.get('redirect')).toBe('/accounts?accountId=1')
  expect(url.searchParams.get('unavailable')).toBeNull()
})

test('with the service stopped a signed-in reload shows the error screen, and reconnects when it returns', async ({
  page,
}) => {
  await signIn(page)
  await servePagesLocally(page)
  // Where this user lands from a workspace address while the service is up (the accounts page, or the user's home
  // while that page is not there).
  const address = `${service.url}/accounts?page=2`
  await page.goto(address)
  await expect(loader(page)).toBeHidden()
  await expect(page).not.toHaveURL(/\/login/)
  // The page may still settle its own query (its default tab) once its data is in.
  await page.waitForLoadState('networkidle')
  const landing = page.url()

  await halt(service)
  await page.goto(address)
  const problem = page.getByRole('alert').filter({ hasText: '服务恢复后自动重新连接' })
  await expect(problem).toBeVisible()
  await expect(problem).toContainText(/^暂时无法连接.+，服务恢复后自动重新连接/)
  await expect(problem.getByRole('button', { name: '重新加载工作台' })).toBeVisible()
  await page.screenshot({ path: join(screenshots, 'core-startup-error.png') })

  await service.restart()
  await expect(problem).toBeHidden({ timeout: 15_000 })
  await expect(loader(page)).toBeHidden()
  await expect(page).toHaveURL(landing)
})
