// The platform's user management against the real service: the list with its verdicts, the user dialog (role
// choices per tenant, a tenant that cannot have employees) and a password reset from the platform.
import { expect, test, type Page } from '@playwright/test'
import { startService, type Service } from '../support/service'
import { freshPage, takeOverPlatform } from '../admin/support'
import { expectAccessible, screenshot, signedIn } from './support'

const PASSWORD = 'Users-Passw0rd!'
let service: Service

test.beforeAll(async () => {
  service = await startService()
  const starRiver = String(JSON.parse(await service.admin('create-tenant', '星河游戏', 'starboss', PASSWORD)).tenantId)
  const cloudSail = String(
    JSON.parse(await service.admin('create-tenant', '云帆工作室', 'sailboss', PASSWORD)).tenantId,
  )
  // One role in each tenant, named after its first holder.
  await service.admin(
    'create-employee',
    starRiver,
    'starclerk',
    PASSWORD,
    '--name',
    '星河库管',
    '--permissions',
    'account.view',
  )
  await service.admin(
    'create-employee',
    cloudSail,
    'sailclerk',
    PASSWORD,
    '--name',
    '云帆库管',
    '--permissions',
    'account.view',
  )
  await service.admin(
    'create-platform-user',
    'opsadmin',
    PASSWORD,
    '--name',
    '平台运维',
    '--permissions',
    'platform.users.view,platform.users.manage,platform.tenant.enter,platform.tenants.view',
  )
})
test.afterAll(async () => {
  await service?.stop()
})

const usersTable = (page: Page) => page.getByRole('table', { name: '用户列表' })

async function choose(page: Page, combobox: string, option: string) {
  await page.getByRole('dialog').getByRole('combobox', { name: combobox }).click()
  await page.getByRole('option', { name: option, exact: true }).click()
}

test('operators list every login, create a tenant login through the dialog and reset a password', async ({
  browser,
}) => {
  let page = await signedIn(browser, service, 'opsadmin', PASSWORD, '/users')
  const table = usersTable(page)
  await expect(table.getByRole('row', { name: /starclerk/ })).toContainText('星河游戏')
  await expect(table.getByRole('row', { name: /starclerk/ })).toContainText('starclerk 的角色')
  // The super administrator is kept in the personal center; one's own login is read-only here.
  await expect(table.getByRole('row', { name: /^admin/ })).toContainText('个人设置维护')
  await expect(table.getByRole('row', { name: /opsadmin/ })).toContainText('只读')
  await expect(page.getByRole('group', { name: '用户汇总' })).toContainText('用户总数')
  await expectAccessible(page)

  await page.getByRole('button', { name: '新增用户' }).click()
  const dialog = page.getByRole('dialog', { name: '新增用户' })
  await dialog.getByLabel('登录账号').fill('newclerk')
  await dialog.getByLabel('姓名').fill('新库管')
  await choose(page, '所属租户', '星河游戏')
  await choose(page, '角色', 'starclerk 的角色')
  // Another tenant has its own roles; coming back brings the first choice back.
  await choose(page, '所属租户', '云帆工作室')
  await expect(dialog.getByRole('combobox', { name: '角色' })).toContainText('选择角色')
  await choose(page, '所属租户', '星河游戏')
  await expect(dialog.getByRole('combobox', { name: '角色' })).toContainText('starclerk 的角色')
  await dialog.getByLabel('登录密码').fill('Newclerk-pass-1')
  await expectAccessible(page)
  await screenshot(page, 'organization-user-dialog')
  await dialog.getByRole('button', { name: '保存' }).click()
  await expect(dialog).toBeHidden()
  const created = table.getByRole('row', { name: /newclerk/ })
  await expect(created).toContainText('星河游戏')
  await expect(created).toContainText('starclerk 的角色')

  // Closing a changed dialog asks first; by keyboard.
  await created.getByRole('button', { name: '编辑' }).click()
  const edit = page.getByRole('dialog', { name: '编辑用户' })
  await edit.getByLabel('姓名').fill('改过的名字')
  await page.keyboard.press('Escape')
  const discard = page.getByRole('alertdialog', { name: '放弃未保存的修改？' })
  await expect(discard).toBeVisible()
  await discard.getByRole('button', { name: '继续编辑' }).click()
  await expect(edit.getByLabel('姓名')).toHaveValue('改过的名字')
  await page.keyboard.press('Escape')
  await discard.getByRole('button', { name: '放弃修改' }).click()
  await expect(edit).toBeHidden()

  // Resetting a password from the platform is the super administrator's alone, whatever keys staff hold.
  await expect(created.getByRole('button', { name: '重置密码' })).toHaveCount(0)
  await page.context().close()
  page = await freshPage(browser)
  await takeOverPlatform(page, service)
  await page.goto(`${service.url}/users`)
  const row = usersTable(page).getByRole('row', { name: /newclerk/ })
  await row.getByRole('button', { name: '重置密码' }).click()
  const reset = page.getByRole('dialog', { name: '重置 新库管 的密码' })
  await reset.getByRole('textbox', { name: '新密码', exact: true }).fill('Reset-pass-9')
  await reset.getByLabel('确认新密码').fill('Reset-pass-9')
  await reset.getByRole('button', { name: '重置密码' }).click()
  await expect(page.getByText('已重置新库管的密码，对方需用新密码重新登录')).toBeVisible()
  const signIn = await page.evaluate(async () => (await fetch('/api/v1/auth/status')).status)
  expect(signIn).toBe(200)
})
