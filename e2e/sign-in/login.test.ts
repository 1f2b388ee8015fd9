// The sign-in page against the real service: the service check, the form's rules, remembered names and their
// suggestions, and what a failed sign-in leaves behind.
import { expect, test } from '@playwright/test'
import { accessibilityProblems } from '../support/axe'
import { startService, type Service } from '../support/service'
import {
  createTenant,
  openLogin,
  rememberedEntries,
  screenshot,
  signInThroughForm,
  storeRemembered,
  submitSignIn,
  takeServiceDown,
} from './support'

const DAY = 86_400_000
const PASSWORD = 'Passw0rd!'
const NAMES = ['dealer01', 'dealer02', 'dealer03', 'dealer04', 'dealer05', 'dealer06']

let service: Service

test.beforeAll(async () => {
  service = await startService()
  for (const [index, name] of NAMES.entries()) await createTenant(service, `登录测试公司${index + 1}`, name, PASSWORD)
})
test.afterAll(async () => {
  await service?.stop()
})

test.use({ viewport: { width: 800, height: 600 } })

test.describe('service check', () => {
  test('the form waits for the service: spinner first, then the form and a green line', async ({ page }) => {
    let release = () => {}
    const held = new Promise<void>((done) => (release = done))
    await page.route('**/api/v1/auth/status', async (route) => {
      await held
      await route.continue()
    })
    await page.goto(`${service.url}/login`)
    await expect(page.getByText('正在连接服务…')).toBeVisible()
    await expect(page.getByText('正在连接服务', { exact: true })).toBeVisible()
    await expect(page.getByRole('combobox', { name: '登录账号' })).toHaveCount(0)
    release()
    await expect(page.getByRole('combobox', { name: '登录账号' })).toBeVisible()
    await expect(page.getByText('服务连接正常')).toBeVisible()
  })

  test('with the service stopped the form stays hidden until "重新连接服务" reaches it again', async ({ page }) => {
    // Load the application while the service runs, then leave for a page that links back to the sign-in page.
    await service.admin('registration', 'open')
    await openLogin(page, service)
    await page.getByRole('link', { name: '没有账号？免费注册' }).click()
    await expect(page.getByRole('heading', { name: '注册账号' })).toBeVisible()

    await takeServiceDown(service)
    try {
      await page.getByRole('link', { name: '去登录' }).click()
      await expect(page.getByText('暂时无法连接服务，请重试')).toBeVisible()
      await expect(page.getByText('服务暂时无法连接')).toBeVisible()
      await expect(page.getByRole('combobox', { name: '登录账号' })).toHaveCount(0)
      // the failure toast of the API client
      await expect(page.getByText('无法确认服务响应，请检查 API 服务与网络后重试')).toBeVisible()
    } finally {
      await service.restart()
      await service.admin('registration', 'close')
    }
    await page.getByRole('button', { name: '重新连接服务' }).click()
    await expect(page.getByRole('combobox', { name: '登录账号' })).toBeVisible()
    await expect(page.getByText('服务连接正常')).toBeVisible()
  })
})

test.describe('connection state', () => {
  test('a sign-in that cannot reach the service turns the line red; it turns green by itself when the service is back', async ({
    page,
  }) => {
    await openLogin(page, service)
    const line = page.getByTestId('service-line')
    await expect(line).toHaveText('服务连接正常')

    await service.halt()
    try {
      await submitSignIn(page, 'dealer01', PASSWORD)
      await expect(page.getByText('无法确认服务响应，请检查 API 服务与网络后重试')).toBeVisible()
      await expect(line).toHaveText('服务暂时无法连接')
      // The form stays with what was typed; only the password is cleared.
      await expect(page.getByRole('combobox', { name: '登录账号' })).toHaveValue('dealer01')
      await expect(page.getByLabel('密码', { exact: true })).toHaveValue('')
      await screenshot(page, 'login-service-away')
      expect(await accessibilityProblems(page)).toEqual([])
    } finally {
      await service.resume()
    }
    // No click: the page checks again on its own.
    await expect(line).toHaveText('服务连接正常', { timeout: 15_000 })
    await submitSignIn(page, 'dealer01', PASSWORD)
    await page.waitForURL((url) => url.pathname !== '/login')
  })

  test('opened while the service is away, the form appears by itself once the service answers', async ({ page }) => {
    await service.admin('registration', 'open')
    await openLogin(page, service)
    await page.getByRole('link', { name: '没有账号？免费注册' }).click()
    await expect(page.getByRole('heading', { name: '注册账号' })).toBeVisible()
    await service.halt()
    try {
      await page.getByRole('link', { name: '去登录' }).click()
      await expect(page.getByText('暂时无法连接服务，请重试')).toBeVisible()
      await expect(page.getByTestId('service-line')).toHaveText('服务暂时无法连接')
    } finally {
      await service.resume()
      await service.admin('registration', 'close')
    }
    await expect(page.getByRole('combobox', { name: '登录账号' })).toBeVisible({ timeout: 15_000 })
    await expect(page.getByTestId('service-line')).toHaveText('服务连接正常')
  })
})

test.describe('the backdrop', () => {
  test('plays only while its page is in front and motion is wanted', async ({ page }) => {
    await openLogin(page, service)
    const backdrop = page.locator('[data-playing]')
    const newest = backdrop.locator('li').first() // the backdrop is hidden from assistive technology
    await expect(backdrop).toHaveAttribute('data-playing', 'true')
    const first = await newest.textContent()
    await expect(newest).not.toHaveText(first ?? '', { timeout: 8_000 })

    // The window loses the focus, then the page is hidden (headless pages keep both, so the page is told so).
    await page.evaluate(() => {
      document.hasFocus = () => false
      window.dispatchEvent(new Event('blur'))
    })
    await expect(backdrop).toHaveAttribute('data-playing', 'false')
    const paused = await newest.textContent()
    await page.waitForTimeout(6_000)
    await expect(newest).toHaveText(paused ?? '')
    await page.evaluate(() => {
      document.hasFocus = () => true
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' })
      document.dispatchEvent(new Event('visibilitychange'))
    })
    await expect(backdrop).toHaveAttribute('data-playing', 'false')
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' })
      window.dispatchEvent(new Event('focus'))
    })
    await expect(backdrop).toHaveAttribute('data-playing', 'true')

    await page.emulateMedia({ reducedMotion: 'reduce' })
    await expect(backdrop).toHaveAttribute('data-playing', 'false')
    const held = await newest.textContent()
    await page.waitForTimeout(6_000)
    await expect(newest).toHaveText(held ?? '')
  })
})

test.describe('the form', () => {
  test('the first missing field is named in a red alert, user name before password', async ({ page }) => {
    await openLogin(page, service)
    const signIn = page.getByRole('button', { name: '登录', exact: true })
    await signIn.click()
    await expect(page.getByRole('alert')).toHaveText('请输入登录账号')
    await page.getByRole('combobox', { name: '登录账号' }).fill('dealer01')
    await expect(page.getByRole('alert')).toHaveText('请输入密码')
    await screenshot(page, 'sign-in-validation')
    expect(await accessibilityProblems(page)).toEqual([])
  })

  test('the password is read-only until focused and "显示密码" toggles its visibility', async ({ page }) => {
    await openLogin(page, service)
    const password = page.getByLabel('密码', { exact: true })
    await expect(password).toHaveAttribute('readonly', '')
    await password.click()
    await expect(password).not.toHaveAttribute('readonly')
    await password.fill('secret-1')
    await expect(password).toHaveAttribute('type', 'password')
    await page.getByRole('button', { name: '显示密码' }).click()
    await expect(password).toHaveAttribute('type', 'text')
    await page.getByRole('button', { name: '隐藏密码' }).click()
    await expect(password).toHaveAttribute('type', 'password')
  })

  test('the help tip explains where accounts come from', async ({ page }) => {
    await openLogin(page, service)
    await page.getByRole('button', { name: '登录帮助' }).hover()
    await expect(page.getByRole('tooltip')).toContainText(
      '首次登录请联系管理员获取账号；忘记密码或需要开通账号时，请联系所属租户或平台',
    )
  })

  test('wrong credentials: "正在验证…" while it runs, then the service message as a toast, the password cleared, the name kept', async ({
    page,
  }) => {
    let release = () => {}
    const held = new Promise<void>((done) => (release = done))
    await page.route('**/api/v1/auth/login', async (route) => {
      await held
      await route.continue()
    })
    await openLogin(page, service)
    await submitSignIn(page, 'dealer01', 'not-the-password')
    const busy = page.getByRole('button', { name: '正在验证…' })
    await expect(busy).toBeDisabled()
    await expect(busy).toHaveAttribute('aria-busy', 'true')
    release()
    await expect(page.getByRole('button', { name: '登录', exact: true })).toBeEnabled()
    await expect(page.locator('[data-sonner-toast]').first()).toContainText(/[\u3400-\u9fff]/)
    await expect(page).toHaveURL(/\/login$/)
    await expect(page.getByLabel('密码', { exact: true })).toHaveValue('')
    await expect(page.getByRole('combobox', { name: '登录账号' })).toHaveValue('dealer01')
  })

  test('registration closed: no registration link; the panels are drag handles of the desktop window', async ({
    page,
  }) => {
    await openLogin(page, service)
    await expect(page.getByRole('main')).toHaveAttribute('data-drag-region', '')
    await expect(page.getByText('服务连接正常')).toBeVisible()
    await expect(page.getByRole('link', { name: '没有账号？免费注册' })).toHaveCount(0)
    await screenshot(page, 'sign-in')
  })
})

test.describe('remembered accounts', () => {
  test('six remembered sign-ins keep the last five, newest first; signing in without it removes the name', async ({
    page,
  }) => {
    for (const name of NAMES) await signInThroughForm(page, service, name, PASSWORD, { remember: true })
    const stored = await rememberedEntries(page)
    expect(stored?.map((entry) => entry.username)).toEqual(['dealer06', 'dealer05', 'dealer04', 'dealer03', 'dealer02'])
    for (const entry of stored ?? []) {
      expect(entry.expires - Date.now()).toBeGreaterThan(15 * DAY - 5 * 60_000)
      expect(entry.expires - Date.now()).toBeLessThanOrEqual(15 * DAY)
    }

    // The page opens with the newest name and "记住账号" on.
    await openLogin(page, service)
    await expect(page.getByRole('combobox', { name: '登录账号' })).toHaveValue('dealer06')
    await expect(page.getByRole('checkbox', { name: '记住账号（15 天）' })).toBeChecked()

    await signInThroughForm(page, service, 'dealer04', PASSWORD, { remember: false })
    expect((await rememberedEntries(page))?.map((entry) => entry.username)).toEqual([
      'dealer06',
      'dealer05',
      'dealer03',
      'dealer02',
    ])
  })

  test('an entry older than fifteen days is gone the next time the page opens', async ({ page }) => {
    await openLogin(page, service)
    await page.evaluate(() => localStorage.clear())
    await signInThroughForm(page, service, 'dealer01', PASSWORD, { remember: true })
    await signInThroughForm(page, service, 'dealer02', PASSWORD, { remember: true })
    const [newest, older] = (await rememberedEntries(page)) ?? []
    expect([newest.username, older.username]).toEqual(['dealer02', 'dealer01'])

    // Just past the older entry's fifteen days only that one goes; past the newer one's too, the key goes.
    await page.clock.setFixedTime(older.expires + 1)
    await openLogin(page, service)
    expect((await rememberedEntries(page))?.map((entry) => entry.username)).toEqual(['dealer02'])
    await expect(page.getByRole('combobox', { name: '登录账号' })).toHaveValue('dealer02')

    await page.clock.setFixedTime(newest.expires + 1)
    await openLogin(page, service)
    expect(await rememberedEntries(page)).toBeNull()
    await expect(page.getByRole('combobox', { name: '登录账号' })).toHaveValue('')
    await expect(page.getByRole('checkbox', { name: '记住账号（15 天）' })).not.toBeChecked()
  })

  test('a stored single object is read as a one-entry list and written back as a list', async ({ page }) => {
    await openLogin(page, service)
    await storeRemembered(page, { username: 'dealer03', expires: Date.now() + DAY })
    await openLogin(page, service)
    await expect(page.getByRole('combobox', { name: '登录账号' })).toHaveValue('dealer03')
    expect((await rememberedEntries(page))?.map((entry) => entry.username)).toEqual(['dealer03'])
  })

  test('suggestions: case-insensitive containment, and an exact name shows them all', async ({ page }) => {
    await openLogin(page, service)
    const later = Date.now() + DAY
    await storeRemembered(page, [
      { username: 'ADmin01', expires: later },
      { username: 'operator', expires: later },
    ])
    await openLogin(page, service)
    const field = page.getByRole('combobox', { name: '登录账号' })
    const list = page.getByRole('listbox', { name: '最近登录' })

    await field.click()
    await expect(list.getByRole('option')).toHaveText(['ADmin01', 'operator'])
    await field.fill('ad')
    await expect(list.getByRole('option')).toHaveText(['ADmin01'])
    await field.fill('operator')
    await expect(list.getByRole('option')).toHaveText(['ADmin01', 'operator'])
    await field.fill('zz')
    await expect(list).toHaveCount(0)

    await field.fill('')
    await expect(list).toBeVisible()
    await page.keyboard.press('Escape')
    await expect(list).toHaveCount(0)
    await field.fill('OP')
    await list.getByRole('option', { name: 'operator' }).click()
    await expect(field).toHaveValue('operator')
    await expect(list).toHaveCount(0)
  })
})
