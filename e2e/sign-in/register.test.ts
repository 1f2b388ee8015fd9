// Self-registration: closed by default (the contacts instead of the form), and once the platform opens it, a new
// company's administrator registers and lands in the tenant workspace.
import { expect, test } from '@playwright/test'
import { accessibilityProblems } from '../support/axe'
import { startService, type Service } from '../support/service'
import { currentIdentity, openLogin, screenshot } from './support'

let service: Service

test.beforeAll(async () => {
  service = await startService()
})
test.afterAll(async () => {
  await service?.stop()
})

test.use({ viewport: { width: 800, height: 600 } })

test('registration closed: no link on the sign-in page, and the registration page says so', async ({ page }) => {
  await openLogin(page, service)
  await expect(page.getByRole('link', { name: '没有账号？免费注册' })).toHaveCount(0)

  await page.goto(`${service.url}/register`)
  await expect(page.getByRole('heading', { name: '注册账号' })).toBeVisible()
  await expect(page.getByText('平台暂未开放注册，请联系平台开通账号')).toBeVisible()
  await expect(page.getByRole('button', { name: '注册并登录' })).toHaveCount(0)
  await expect(page.getByRole('link', { name: '去登录' })).toHaveAttribute('href', '/login')
  await screenshot(page, 'register-closed')
})

test('registration open: one message at a time, then the new administrator is in the tenant workspace', async ({
  page,
}) => {
  await service.admin('registration', 'open')
  await openLogin(page, service)
  await page.getByRole('link', { name: '没有账号？免费注册' }).click()
  await expect(page).toHaveURL(/\/register$/)
  await expect(page.getByText(/注册澄星号商工作台/)).toBeVisible()

  const fields = {
    company: page.getByLabel('公司名称'),
    contact: page.getByLabel('联系人'),
    phone: page.getByLabel('手机号'),
    username: page.getByLabel('登录账号'),
    password: page.getByLabel('密码', { exact: true }),
    confirmation: page.getByLabel('确认密码'),
  }
  await expect(fields.phone).toHaveAttribute('type', 'tel')
  await expect(fields.password).toHaveAttribute('type', 'password')
  await expect(fields.confirmation).toHaveAttribute('type', 'password')

  const submit = page.getByRole('button', { name: '注册并登录' })
  const alert = page.getByRole('alert')
  await submit.click()
  await expect(alert).toHaveText('请输入公司名称')
  // the failing field is marked and takes the focus
  await expect(fields.company).toBeFocused()
  await expect(fields.company).toHaveAttribute('aria-invalid', 'true')

  // Each fix moves the single message on to the next failing field, in the page's order.
  await fields.company.fill('  星河游戏工作室  ')
  await expect(alert).toHaveText('请输入联系人')
  await fields.contact.fill('王小明')
  await expect(alert).toHaveText('请输入 11 位手机号')
  await fields.phone.fill('12800138000')
  await expect(alert).toHaveText('请输入 11 位手机号')
  await fields.phone.fill('13800138000')
  await expect(alert).toHaveText('4–32 位，字母开头，可含字母、数字和 . _ -')
  await fields.username.fill('starriver')
  await expect(alert).toHaveText('密码至少 8 位')
  // Characters, not bytes: eight Chinese characters are a valid registration password.
  await fields.password.fill('星河账号管理密码')
  await expect(alert).toHaveText('请再次输入密码')
  await fields.confirmation.fill('星河账号管理密吗')
  await expect(alert).toHaveText('两次输入的密码不一致')
  await expect(alert).toHaveCount(1)
  await screenshot(page, 'register')
  expect(await accessibilityProblems(page)).toEqual([])

  await fields.confirmation.fill('星河账号管理密码')
  await expect(alert).toHaveCount(0)
  let release = () => {}
  const held = new Promise<void>((done) => (release = done))
  await page.route('**/api/v1/public/register', async (route) => {
    await held
    await route.continue()
  })
  await submit.click()
  await expect(page.getByRole('button', { name: '正在注册…' })).toBeDisabled()
  release()
  await expect(page.getByText('注册成功，正在进入工作台')).toBeVisible()
  await page.waitForURL((url) => url.pathname !== '/register')

  const me = await currentIdentity(page)
  expect(me.status).toBe(200)
  expect(me.body).toMatchObject({
    username: 'starriver',
    workspace: 'tenant',
    isAdmin: true,
    tenantName: '星河游戏工作室',
  })

  // "Remember" was off for that sign-in: nothing is remembered.
  expect(await page.evaluate(() => localStorage.getItem('account-shop:remembered-account'))).toBeNull()
})

test('a name already taken: the service message as a toast, the form keeps its values', async ({ page }) => {
  await service.admin('registration', 'open')
  await service.admin('create-tenant', '已有公司', 'takenname', 'Passw0rd!')
  await page.goto(`${service.url}/register`)
  await page.getByLabel('公司名称').fill('另一家公司')
  await page.getByLabel('联系人').fill('李雷')
  await page.getByLabel('手机号').fill('13900139000')
  await page.getByLabel('登录账号').fill('takenname')
  await page.getByLabel('密码', { exact: true }).fill('Passw0rd!')
  await page.getByLabel('确认密码').fill('Passw0rd!')
  await page.getByRole('button', { name: '注册并登录' }).click()
  await expect(page.locator('[data-sonner-toast]').first()).toContainText(/[\u3400-\u9fff]/)
  await expect(page).toHaveURL(/\/register$/)
  await expect(page.getByLabel('公司名称')).toHaveValue('另一家公司')
  await expect(page.getByLabel('密码', { exact: true })).toHaveValue('Passw0rd!')
})
