// What the service's own answers promise outside the API: the client's pages cannot be shown inside another
// site's frame, and the start-up output names the JWE key only by its key id.
import { createServer, type Server } from 'node:http'
import type { AddressInfo } from 'node:net'
import { expect, test } from '@playwright/test'
import { startService, type Service } from '../support/service'

let service: Service
let stranger: Server
let strangerUrl = ''

test.beforeAll(async () => {
  service = await startService()
  // Another site (another origin: another host name and port) that puts the sign-in page in a frame.
  stranger = createServer((_, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
    res.end(`<!doctype html><title>别人的网站</title><iframe id="victim" src="${service.url}/login"></iframe>`)
  })
  await new Promise<void>((done) => stranger.listen(0, '127.0.0.1', done))
  strangerUrl = `http://localhost:${(stranger.address() as AddressInfo).port}/`
})
test.afterAll(async () => {
  await new Promise((done) => stranger?.close(done))
  await service?.stop()
})

test('another site cannot show the client in a frame; the client can frame itself', async ({ page }) => {
  await page.goto(strangerUrl)
  const frame = page.frameLocator('#victim')
  await expect
    .poll(() => page.frames().find((f) => f !== page.mainFrame())?.url() ?? '')
    .toMatch(/^chrome-error:/)
  await expect(frame.getByRole('heading', { name: '欢迎回来' })).toHaveCount(0)

  // Same origin is allowed: the same page framed by the client's own origin loads.
  await page.goto(`${service.url}/login`)
  await page.evaluate(() => {
    const own = document.createElement('iframe')
    own.id = 'own'
    own.src = '/login'
    document.body.append(own)
  })
  await expect(page.frameLocator('#own').getByRole('heading', { name: '欢迎回来' })).toBeAttached()
})

test('the start-up line calls the JWE key id "密钥标识" and prints nothing else of the key', async ({ request }) => {
  const answer = await request.get(`${service.url}/api/v1/common/jwe/public_keys`)
  const { keys } = (await answer.json()) as { keys: { kid: string; n: string }[] }
  const line = service
    .output()
    .split('\n')
    .find((text) => text.includes('JWE'))
  expect(line).toContain(`密钥标识 ${keys[0].kid}`)
  expect(line).not.toContain(keys[0].n.slice(0, 16))
})
