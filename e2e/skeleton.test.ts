// The thread through the built client and the real service: pages load from dist/ with the history fallback, and
// the page's own call to the service succeeds.
import { test, expect } from '@playwright/test'
import { startService, type Service } from './support/service'

let service: Service
test.beforeAll(async () => {
  service = await startService()
})
test.afterAll(async () => {
  await service?.stop()
})

test('the sign-in route renders the client, which reaches the service', async ({ page }) => {
  const status = page.waitForResponse((r) => r.url().endsWith('/api/v1/auth/status'))
  await page.goto(`${service.url}/login`)
  const answer = await status
  expect(answer.status()).toBe(200)
  expect(typeof (await answer.json())).toBe('object')
  await expect(page).toHaveTitle(/澄星号商工作台/)
})

test.describe('history routes and unknown api paths', () => {
  for (const path of ['/login', '/m/upload/x', '/select-workspace']) {
    test(`${path} serves the entry page`, async ({ request }) => {
      const answer = await request.get(`${service.url}${path}`)
      expect(answer.status()).toBe(200)
      expect(await answer.text()).toContain('<div id="app"')
    })
  }

  test('an unknown api path is a Chinese 404 error body', async ({ request }) => {
    const answer = await request.get(`${service.url}/api/v1/no-such-thing`)
    expect(answer.status()).toBe(404)
    const body = await answer.json()
    expect(body.code).toMatch(/^[A-Z_]+$/)
    expect(body.message).toMatch(/[\u3400-\u9fff]/)
    expect(body.requestId).toBeTruthy()
  })
})
