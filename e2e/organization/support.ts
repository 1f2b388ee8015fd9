// Shared by the organization's browser tests: a fresh browser context signed in through the real sign-in page,
// and the accessibility check of what is on screen.
import type { Browser } from '@playwright/test'
import type { Service } from '../support/service'
import { signInThroughForm } from '../sign-in/support'

export { screenshot } from '../sign-in/support'

export async function signedIn(browser: Browser, service: Service, username: string, password: string, path: string) {
  const context = await browser.newContext({
    locale: 'zh-CN',
    timezoneId: 'Asia/Shanghai',
    viewport: { width: 1440, height: 900 },
  })
  const page = await context.newPage()
  await signInThroughForm(page, service, username, password)
  await page.goto(`${service.url}${path}`)
  return page
}

export { expectAccessible } from '../support/axe'
