// Shared by the layout's browser tests: the test application on a Vite server in front of a real service, signing
// in, and screenshots.
import { mkdirSync } from 'node:fs'
import { createServer as createNetServer } from 'node:net'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { expect, type Browser, type Locator, type Page } from '@playwright/test'
import { createServer, type ViteDevServer } from 'vite'
import { startService, type Service } from '../support/service'

export const SCREENSHOTS = fileURLToPath(new URL('../../build/screenshots', import.meta.url))

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createNetServer()
    server.once('error', fail)
    server.listen(0, '127.0.0.1', () => {
      const address = server.address()
      server.close(() => done(typeof address === 'object' && address ? address.port : 0))
    })
  })
}

export interface LayoutBench {
  service: Service
  url: string
  close(): Promise<void>
}

export async function startLayoutBench(): Promise<LayoutBench> {
  const service = await startService()
  const port = await freePort()
  const vite: ViteDevServer = await createServer({
    configFile: fileURLToPath(new URL('./vite.config.ts', import.meta.url)),
    server: { host: '127.0.0.1', port, strictPort: true, proxy: { '/api/v1': { target: service.url } } },
  })
  await vite.listen()
  return {
    service,
    url: `http://127.0.0.1:${port}`,
    async close() {
      await vite.close()
      await service.stop()
    },
  }
}

/** A fresh browser context signed in as the given login, showing `path`. */
export async function openSignedIn(
  browser: Browser,
  bench: LayoutBench,
  login: { username: string; password: string },
  path = '/',
  prepare?: (page: Page) => Promise<unknown>,
): Promise<Page> {
  const context = await browser.newContext({
    locale: 'zh-CN',
    timezoneId: 'Asia/Shanghai',
    viewport: { width: 1440, height: 900 },
  })
  const page = await context.newPage()
  if (process.env.LAYOUT_DEBUG) {
    page.on('console', (message) => console.log('[page]', message.type(), message.text()))
    page.on(
      'response',
      (response) => response.status() >= 400 && console.log('[page]', response.status(), response.url()),
    )
  }
  await prepare?.(page)
  await page.goto(`${bench.url}/login`)
  await page.evaluate(({ username, password }) => window.layoutPage.signIn(username, password), login)
  await page.goto(`${bench.url}${path}`)
  await expect(page.getByRole('navigation', { name: '侧边栏' })).toBeVisible()
  return page
}

/** A real mouse click at the element's place: Playwright's own click would first scroll the window. */
export async function clickInPlace(locator: Locator): Promise<void> {
  const box = await locator.boundingBox()
  if (!box) throw new Error('element is not shown')
  await locator.page().mouse.click(box.x + box.width / 2, box.y + box.height / 2)
}

export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(SCREENSHOTS, { recursive: true })
  await page.screenshot({ path: join(SCREENSHOTS, `${name}.png`) })
}

declare global {
  interface Window {
    layoutPage: { signIn(username: string, password: string): Promise<void> }
    standInBuilds: Record<string, number>
    finishSave(): void
  }
}
