// Shared by the catalogue's browser tests: signing in through the form, an accessibility check of what is shown,
// image files made on the spot, asking the service directly, and screenshots where `make test` lists them.
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Page } from '@playwright/test'
import type { Service } from '../support/service'

/** A catalogue operator (by default "catalogops"), made with the admin verb on a fresh service. */
export const CATALOG_PASSWORD = 'Catalog-Passw0rd!'
export async function addCatalogOperator(
  service: Service,
  { username = 'catalogops', password = CATALOG_PASSWORD }: { username?: string; password?: string } = {},
) {
  await service.admin(
    'create-platform-user',
    username,
    password,
    '--name',
    '目录运营',
    '--permissions',
    'platform.catalog.view,platform.catalog.manage,platform.attributes.view,platform.attributes.manage',
  )
}

export const SCREENSHOTS = fileURLToPath(new URL('../../build/screenshots', import.meta.url))

export async function signIn(page: Page, service: Service, username: string, password: string, path: string) {
  await page.goto(`${service.url}/login`)
  const name = page.getByRole('combobox', { name: '登录账号' })
  await name.fill(username)
  await name.press('Tab')
  await page.getByLabel('密码', { exact: true }).fill(password)
  await page.getByRole('button', { name: '登录', exact: true }).click()
  await page.waitForURL((url) => url.pathname !== '/login')
  await page.goto(`${service.url}${path}`)
}

export { expectAccessible } from '../support/axe'

export async function screenshot(page: Page, name: string) {
  mkdirSync(SCREENSHOTS, { recursive: true })
  await page.emulateMedia({ reducedMotion: 'reduce' })
  await page.screenshot({ path: join(SCREENSHOTS, `${name}.png`) })
}

export { png } from '../support/png'

/** GET on the service with the page's session, as the service answers it. */
export async function serviceGet<T>(page: Page, path: string): Promise<{ status: number; body: T }> {
  const answer = await page.evaluate(async (p) => {
    const response = await fetch(`/api/v1${p}`, { headers: { Accept: 'application/json' } })
    return { status: response.status, body: (await response.json()) as unknown }
  }, path)
  return answer as { status: number; body: T }
}
