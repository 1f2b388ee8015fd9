// Bodies encrypted in the browser by the client's own code are opened by the real service: once with Web Crypto
// (a secure origin) and once through the software fallback (an insecure origin, where the page has no Web Crypto).
import { fileURLToPath } from 'node:url'
import { test, expect, chromium, type Browser } from '@playwright/test'
import { createServer, type ViteDevServer } from 'vite'
import { startService, type Service } from '../support/service'
import { freePort } from './support'
import { INSECURE_HOST } from './vite.config'

const tenantAdmin = { username: 'jweboss', password: 'Jwe-Passw0rd!' }

let service: Service
let vite: ViteDevServer
let port: number

test.beforeAll(async () => {
  service = await startService()
  await service.admin('create-tenant', '加密测试公司', tenantAdmin.username, tenantAdmin.password)
  port = await freePort()
  vite = await createServer({
    configFile: fileURLToPath(new URL('./vite.config.ts', import.meta.url)),
    server: { host: '127.0.0.1', port, strictPort: true, proxy: { '/api/v1': { target: service.url } } },
  })
  await vite.listen()
})

test.afterAll(async () => {
  await vite?.close()
  await service?.stop()
})

test('a JWE made with Web Crypto signs in', async ({ page }) => {
  await page.goto(`http://127.0.0.1:${port}/`)
  await expect(page.locator('body[data-ready="true"]')).toBeAttached()
  expect(await page.evaluate(() => window.coreTest.environment())).toEqual({ secure: true, webCrypto: true })
  const signedIn = await page.evaluate((who) => window.coreTest.signIn(who.username, who.password), tenantAdmin)
  expect(signedIn).toBe(tenantAdmin.username)
})

test('a JWE made by the software fallback, where the page has no Web Crypto, signs in', async () => {
  const launchOptions = test.info().project.use.launchOptions ?? {}
  let browser: Browser | undefined
  try {
    browser = await chromium.launch({
      ...launchOptions,
      args: [...(launchOptions.args ?? []), `--host-resolver-rules=MAP ${INSECURE_HOST} 127.0.0.1`],
    })
    const page = await browser.newPage()
    await page.goto(`http://${INSECURE_HOST}:${port}/`)
    await expect(page.locator('body[data-ready="true"]')).toBeAttached()
    expect(await page.evaluate(() => window.coreTest.environment())).toEqual({ secure: false, webCrypto: false })
    const signedIn = await page.evaluate((who) => window.coreTest.signIn(who.username, who.password), tenantAdmin)
    expect(signedIn).toBe(tenantAdmin.username)
  } finally {
    await browser?.close()
  }
})

test('a wrong password through the encrypted call is refused with a Chinese message', async ({ page }) => {
  await page.goto(`http://127.0.0.1:${port}/`)
  await expect(page.locator('body[data-ready="true"]')).toBeAttached()
  const failure = await page.evaluate(
    (who) =>
      window.coreTest.signIn(who.username, 'not-the-password').then(
        () => null,
        (error: { name: string; status: number; message: string }) => ({
          name: error.name,
          status: error.status,
          message: error.message,
        }),
      ),
    tenantAdmin,
  )
  expect(failure).toMatchObject({ name: 'ApiError', status: 401 })
  expect(failure?.message).toMatch(/[\u3400-\u9fff]/)
})
