// Shared by the tenant and role browser tests: the real client served by a real service, the operator who takes
// over the first super administrator, signing others in through the sign-in form, and the page's own checks.
import { expect, type Browser, type Page } from '@playwright/test'
import type { Service } from '../support/service'
import { currentIdentity, openLogin, submitSignIn } from '../sign-in/support'

import { accessibilityProblems as axeProblems } from '../support/axe'
export { currentIdentity, screenshot } from '../sign-in/support'

export const OPERATOR = { username: 'ops_admin', password: 'Operator-pass-1' }

// The workspace frame's header and sidebar are the layout's to check.
const FRAME = ['header[data-drag-region]', 'nav[aria-label="侧边栏"]']

/** The page as it is now, its open dialogs included, less the frame around it. */
export const accessibilityProblems = (page: Page) => axeProblems(page, { exclude: FRAME })

/** A fresh browser context at 1440×900. */
export async function freshPage(browser: Browser): Promise<Page> {
  const context = await browser.newContext({
    locale: 'zh-CN',
    timezoneId: 'Asia/Shanghai',
    viewport: { width: 1440, height: 900 },
  })
  return context.newPage()
}

/** The first super administrator replaces the printed credentials with OPERATOR's and lands in the platform. */
export async function takeOverPlatform(page: Page, service: Service): Promise<void> {
  await openLogin(page, service)
  await submitSignIn(page, service.initial.username, service.initial.password)
  await page.waitForURL(/\/change-initial-credentials/)
  await page.getByLabel('新登录账号').fill(OPERATOR.username)
  await page.getByLabel('新密码', { exact: true }).fill(OPERATOR.password)
  await page.getByLabel('确认新密码').fill(OPERATOR.password)
  await page.getByRole('button', { name: '保存并进入工作台' }).click()
  await page.waitForURL((url) => !['/change-initial-credentials', '/login'].includes(url.pathname))
}

/** Signs in through the form and waits for the workspace frame. */
export async function signIn(page: Page, service: Service, username: string, password: string): Promise<void> {
  await openLogin(page, service)
  await submitSignIn(page, username, password)
  await page.waitForURL((url) => url.pathname !== '/login')
  expect((await currentIdentity(page)).status).toBe(200)
}

/** A call of the page's own session, for reading what the service now holds. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- service answers are read field by field in the tests
export async function serviceAnswer(page: Page, path: string): Promise<{ status: number; body: any }> {
  return page.evaluate(async (target) => {
    const answer = await fetch(`/api/v1${target}`, { headers: { Accept: 'application/json' } })
    return { status: answer.status, body: await answer.json().catch(() => null) }
  }, path)
}

export const sidebar = (page: Page) => page.getByRole('navigation', { name: '侧边栏' })
