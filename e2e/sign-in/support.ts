// Helpers shared by the sign-in browser tests: driving the sign-in form, reading what the page stored, asking the
// service who is signed in, and saving screenshots where `make test` lists them.
import { execFileSync } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { expect, type Page } from '@playwright/test'
import type { Service } from '../support/service'

export const REMEMBERED_KEY = 'account-shop:remembered-account'
export const SCREENSHOTS = fileURLToPath(new URL('../../build/screenshots', import.meta.url))

export interface RememberedEntry {
  username: string
  expires: number
}

export async function openLogin(page: Page, service: Service, query = ''): Promise<void> {
  await page.goto(`${service.url}/login${query}`)
  await expect(page.getByRole('combobox', { name: '登录账号' })).toBeVisible()
}

/** Fills and sends the sign-in form; `remember` sets the check box first when given. */
export async function submitSignIn(
  page: Page,
  username: string,
  password: string,
  options: { remember?: boolean } = {},
): Promise<void> {
  const nameField = page.getByRole('combobox', { name: '登录账号' })
  await nameField.fill(username)
  // Tab leaves the suggestions behind; the password field stays read-only until it is focused, so that the
  // browser cannot fill in stored credentials.
  await nameField.press('Tab')
  const passwordField = page.getByLabel('密码', { exact: true })
  await expect(passwordField).toBeFocused()
  await passwordField.fill(password)
  if (options.remember !== undefined)
    await page.getByRole('checkbox', { name: '记住账号（15 天）' }).setChecked(options.remember)
  await page.getByRole('button', { name: '登录', exact: true }).click()
}

/** Signs in through the form and waits until the page has left the sign-in screen. */
export async function signInThroughForm(
  page: Page,
  service: Service,
  username: string,
  password: string,
  options: { remember?: boolean; query?: string } = {},
): Promise<void> {
  await openLogin(page, service, options.query)
  await submitSignIn(page, username, password, options)
  await page.waitForURL((url) => url.pathname !== '/login')
}

export async function rememberedEntries(page: Page): Promise<RememberedEntry[] | null> {
  return page.evaluate((key) => {
    const stored = localStorage.getItem(key)
    return stored === null ? null : (JSON.parse(stored) as RememberedEntry[])
  }, REMEMBERED_KEY)
}

export async function storeRemembered(page: Page, entries: unknown): Promise<void> {
  await page.evaluate(([key, value]) => localStorage.setItem(key, value), [REMEMBERED_KEY, JSON.stringify(entries)])
}

/** The service's answer to GET /auth/me for the page's session (status and body). */
export async function currentIdentity(page: Page): Promise<{ status: number; body: Record<string, unknown> }> {
  return page.evaluate(async () => {
    const answer = await fetch('/api/v1/auth/me', { headers: { Accept: 'application/json' } })
    return { status: answer.status, body: await answer.json() }
  })
}

/** Saves the page as it looks now; the backdrop's motion is switched off so that the picture is steady. */
export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(SCREENSHOTS, { recursive: true })
  await page.emulateMedia({ reducedMotion: 'reduce' })
  await page.screenshot({ path: join(SCREENSHOTS, `${name}.png`) })
}

/** Stops the service process without touching its data, so that `service.restart()` brings it back as it was. */
export async function takeServiceDown(service: Service): Promise<void> {
  const listing = execFileSync('ss', ['-ltnpH', `sport = :${service.port}`], { encoding: 'utf8' })
  const pid = /pid=(\d+)/.exec(listing)?.[1]
  if (!pid) throw new Error(`no process listens on port ${service.port}`)
  process.kill(Number(pid), 'SIGTERM')
  await expect
    .poll(async () => {
      try {
        await fetch(`${service.url}/api/v1/auth/status`)
        return 'up'
      } catch {
        return 'down'
      }
    })
    .toBe('down')
}

/** Creates a tenant with its administrator through the service's admin command. */
export async function createTenant(service: Service, company: string, username: string, password: string) {
  return JSON.parse(await service.admin('create-tenant', company, username, password)) as Record<string, unknown>
}
