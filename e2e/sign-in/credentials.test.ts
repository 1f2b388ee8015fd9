// The first sign-in of the platform's super administrator with the credentials the service printed: the credential
// change page, its rules, and the platform workspace afterwards. Only the new credentials work from then on.
import { expect, test } from '@playwright/test'
import { accessibilityProblems } from '../support/axe'
import { startService, type Service } from '../support/service'
import { currentIdentity, openLogin, screenshot, submitSignIn } from './support'

let service: Service

test.beforeAll(async () => {
  service = await startService()
})
test.afterAll(async () => {
  await service?.stop()
})

test.use({ viewport: { width: 1440, height: 900 } })

test('first sign-in: initial credentials → credential change → platform workspace; the old ones stop working', async ({
  page,
}) => {
  const { username: initialName, password: initialPassword } = service.initial
  // A name that differs only in letter case counts as different; eight Chinese characters are 24 bytes.
  const newName = initialName.charAt(0).toUpperCase() + initialName.slice(1)
  expect(newName).not.toBe(initialName)
  const newPassword = '澄星号商管理密码'

  // "退出登录" leaves the page without changing anything.
  await openLogin(page, service)
  await submitSignIn(page, initialName, initialPassword)
  await page.getByRole('button', { name: '退出登录' }).click()
  await page.waitForURL(/\/login$/)
  expect((await currentIdentity(page)).status).toBe(401)

  await openLogin(page, service, '?redirect=%2Fsettings%2Fprofile')
  await submitSignIn(page, initialName, initialPassword)

  // The credential change comes first, even with a redirect, which travels along.
  await page.waitForURL(/\/change-initial-credentials/)
  expect(new URL(page.url()).searchParams.get('redirect')).toBe('/settings/profile')
  await expect(page.getByRole('heading', { name: '设置新的登录凭据' })).toBeVisible()
  await expect(page.getByText('首次登录，请设置新的账号和密码')).toBeVisible()
  await expect(
    page.getByRole('button', { name: '新账号和密码均需与初始凭据不同，保存后初始凭据立即失效' }),
  ).toBeVisible()
  await expect(page.getByRole('complementary', { name: '澄星号商工作台介绍' })).toContainText('让账号管理更有序')

  const name = page.getByLabel('新登录账号')
  const password = page.getByLabel('新密码', { exact: true })
  const confirmation = page.getByLabel('确认新密码')
  const save = page.getByRole('button', { name: '保存并进入工作台' })

  await save.click()
  await expect(page.getByText('请输入新登录账号')).toBeVisible()
  await expect(page.getByText('请输入新密码')).toBeVisible()
  await expect(page.getByText('请再次输入新密码')).toBeVisible()

  await name.fill(initialName)
  await password.fill('short12')
  await confirmation.fill('short13')
  await expect(page.getByText('请设置与初始账号不同的新账号')).toBeVisible()
  await expect(page.getByText('密码需为 8–72 字节')).toBeVisible()
  await expect(page.getByText('两次密码不一致')).toBeVisible()
  await screenshot(page, 'change-initial-credentials')
  expect(await accessibilityProblems(page)).toEqual([])

  // Only the service knows the initial password: it refuses it as the new one and names the field, so its message
  // stands under "新密码" (besides the toast) until that field is edited; the refused password is cleared.
  const sameAsBefore = '新账号和密码均需与初始凭据不同，保存后初始凭据立即失效'
  await name.fill(newName)
  await password.fill(initialPassword)
  await confirmation.fill(initialPassword)
  await save.click()
  await expect(password).toHaveAccessibleDescription(sameAsBefore)
  await expect(password).toHaveAttribute('aria-invalid', 'true')
  await expect(password).toHaveValue('')
  await expect(confirmation).toHaveValue('')
  await expect(page.locator('[data-sonner-toast]').first()).toContainText(sameAsBefore)
  await screenshot(page, 'change-initial-credentials-refused')
  expect(await accessibilityProblems(page)).toEqual([])
  await password.fill('x')
  await expect(password).not.toHaveAttribute('aria-invalid')

  await name.fill(newName)
  await password.fill(newPassword)
  await confirmation.fill(newPassword)
  await expect(page.getByText('请设置与初始账号不同的新账号')).toHaveCount(0)
  await save.click()

  // A super administrator never chooses a workspace: straight into the platform workspace.
  await page.waitForURL((url) => !['/change-initial-credentials', '/select-workspace', '/login'].includes(url.pathname))
  const me = await currentIdentity(page)
  expect(me.status).toBe(200)
  expect(me.body).toMatchObject({ username: newName, workspace: 'platform', isSuperAdmin: true })
  expect(me.body.mustChangeCredentials ?? false).toBe(false)

  // A fresh page: the initial credentials are refused, the new ones go straight in.
  await page.context().clearCookies()
  await openLogin(page, service)
  await submitSignIn(page, initialName, initialPassword)
  await expect(page.locator('[data-sonner-toast]').first()).toContainText(/[\u3400-\u9fff]/)
  await expect(page).toHaveURL(/\/login/)
  await expect(page.getByLabel('密码', { exact: true })).toHaveValue('')

  await submitSignIn(page, newName, newPassword)
  await page.waitForURL((url) => url.pathname !== '/login')
  expect(new URL(page.url()).pathname).not.toBe('/change-initial-credentials')
  expect((await currentIdentity(page)).body).toMatchObject({ username: newName, workspace: 'platform' })
})
