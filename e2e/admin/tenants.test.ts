// The tenant page against the real service: the operator creates a tenant and narrows its scope; the tenant's
// administrator makes a role from part of it and a second login holding that role sees only what it allows; a
// tenant is deleted and purged with its name and the operator's password; a located tenant shows alone.
import { expect, test, type Page } from '@playwright/test'
import { startService, type Service } from '../support/service'
import { openLogin, submitSignIn } from '../sign-in/support'
import {
  OPERATOR,
  accessibilityProblems,
  currentIdentity,
  freshPage,
  screenshot,
  serviceAnswer,
  sidebar,
  signIn,
  takeOverPlatform,
} from './support'

let service: Service
let operator: Page

test.beforeAll(async ({ browser }) => {
  service = await startService()
  operator = await freshPage(browser)
  await takeOverPlatform(operator, service)
})
test.afterAll(async () => {
  await operator?.context().close()
  await service?.stop()
})

const tenantTable = (page: Page) => page.getByRole('table', { name: '租户列表' })
const toast = (page: Page) => page.locator('[data-sonner-toast]').first()

test('a new tenant, its scope, a role from part of it, and a login that sees only what the role allows', async ({
  browser,
}) => {
  const page = operator
  await page.goto(`${service.url}/tenants`)
  await expect(page.getByRole('heading', { name: '租户管理' })).toBeVisible()

  // The dialog checks the login on the page before the service sees it.
  await page.getByRole('button', { name: '新增租户' }).click()
  const dialog = page.getByRole('dialog', { name: '新增租户' })
  await dialog.getByLabel('租户名称').fill('  星河网络 ')
  await dialog.getByLabel('登录账号').fill('1xinghe')
  await dialog.getByLabel('登录密码').fill('Tenant-pass-1')
  await dialog.getByRole('button', { name: '保存' }).click()
  await expect(dialog.getByText('账号需为 4–32 位，字母开头，可含字母、数字和 . _ -')).toBeVisible()
  expect(await accessibilityProblems(page)).toEqual([])
  await dialog.getByLabel('登录账号').fill('xinghe_admin')
  await dialog.getByRole('button', { name: '保存' }).click()
  await expect(dialog).toBeHidden()

  const row = tenantTable(page).getByRole('row', { name: /星河网络/ })
  await expect(row).toContainText('100001')
  await expect(row).toContainText('启用')
  await expect(page.getByLabel('租户汇总')).toContainText('租户总数1家')
  await screenshot(page, 'tenants-list')
  expect(await accessibilityProblems(page)).toEqual([])

  // Narrow its scope: statistics go; the administrator abilities are never offered.
  await row.getByRole('button', { name: '权限' }).click()
  const scope = page.getByRole('dialog', { name: '星河网络 · 功能权限' })
  const matrix = scope.getByRole('table', { name: '租户功能权限矩阵' })
  await expect(matrix).toBeVisible()
  await expect(matrix.getByRole('checkbox', { name: '用户管理：管理用户', exact: true })).toHaveCount(0)
  await matrix.getByRole('checkbox', { name: '统计报表全部权限', exact: true }).click()
  await expect(matrix.getByRole('checkbox', { name: '统计报表：查看统计报表', exact: true })).not.toBeChecked()
  await expect(scope.getByRole('checkbox', { name: '全选权限', exact: true })).toHaveAttribute(
    'data-state',
    'indeterminate',
  )
  await screenshot(page, 'tenant-scope-editor')
  expect(await accessibilityProblems(page)).toEqual([])
  await scope.getByRole('button', { name: '保存权限' }).click()
  await expect(scope).toBeHidden()
  const stored = (await serviceAnswer(page, '/saas/tenants')).body.items[0].permissions as string[]
  expect(stored).not.toContain('statistics.view')
  expect(stored).toContain('account.view')

  // The tenant's administrator builds a role from part of that scope.
  const admin = await freshPage(browser)
  await signIn(admin, service, 'xinghe_admin', 'Tenant-pass-1')
  await expect(sidebar(admin).getByText('组织管理')).toBeVisible()
  await admin.goto(`${service.url}/settings/roles`)
  await admin.getByRole('button', { name: '新增角色' }).click()
  const roleDialog = admin.getByRole('dialog', { name: '新增角色' })
  await expect(roleDialog).toContainText('新增角色默认没有业务权限，创建后可逐项授权')
  await roleDialog.getByLabel('角色名称').fill('库管')
  await roleDialog.getByLabel('角色说明').fill('入库与录入')
  await roleDialog.getByRole('button', { name: '保存角色' }).click()
  await expect(roleDialog).toBeHidden()

  // Chosen by keyboard, like every entry of the list.
  const entry = admin.getByRole('button', { name: '库管' })
  await entry.focus()
  await admin.keyboard.press('Enter')
  await expect(entry).toHaveAttribute('aria-current', 'true')
  await expect(admin.getByRole('heading', { name: '库管' })).toBeVisible()
  const roleMatrix = admin.getByRole('table', { name: '角色权限矩阵' })
  // Outside the scope: offered to nobody.
  await expect(roleMatrix.getByRole('checkbox', { name: '统计报表：查看统计报表', exact: true })).toBeDisabled()
  // The dashboard brings the account list with it.
  await roleMatrix.getByRole('checkbox', { name: '工作台：查看工作台与报表订阅', exact: true }).click()
  await expect(roleMatrix.getByRole('checkbox', { name: '账号管理：查看账号', exact: true })).toBeChecked()
  await roleMatrix.getByRole('checkbox', { name: '账号管理：录入账号', exact: true }).press('Space')
  await expect(roleMatrix.getByRole('checkbox', { name: '账号管理：录入账号', exact: true })).toBeChecked()
  await screenshot(admin, 'role-permission-editor')
  expect(await accessibilityProblems(admin)).toEqual([])
  // Saving reloads the role list, which builds the card afresh (its notice lasts only until then).
  const saved = admin.waitForResponse(
    (r) => r.url().endsWith('/api/v1/role-permissions') && r.request().method() === 'PUT',
  )
  await admin.getByRole('button', { name: '保存权限' }).click()
  expect((await saved).status()).toBe(200)
  await expect(
    admin
      .getByRole('table', { name: '角色权限矩阵' })
      .getByRole('checkbox', { name: '账号管理：录入账号', exact: true }),
  ).toBeChecked()

  const roles = (await serviceAnswer(admin, '/role-permissions')).body
  const role = roles.roles.find((r: { name: string }) => r.name === '库管')
  expect(new Set(roles.policies[role.id])).toEqual(new Set(['account.create', 'account.view', 'dashboard.view']))

  // A second login with that role.
  await service.admin('create-employee', '100001', 'clerk_wang', 'Clerk-pass-1', '--name', '小王', '--role', role.id)
  const clerk = await freshPage(browser)
  await signIn(clerk, service, 'clerk_wang', 'Clerk-pass-1')
  const identity = (await currentIdentity(clerk)).body
  expect(identity.roleNames).toEqual(['库管'])
  expect(new Set(identity.permissions as string[])).toEqual(
    new Set(['account.create', 'account.view', 'attributes.view', 'dashboard.view', 'game-servers.view', 'games.view']),
  )
  // Its menus hold only what its keys allow: not the organization pages its administrator has (while no page of
  // its own keys is built, it lands on the no-access page and has no menu at all).
  await expect(sidebar(clerk).getByText('组织管理')).toHaveCount(0)
  await clerk.goto(`${service.url}/settings/roles`)
  await clerk.waitForURL(/\/no-access/)

  // Narrowing the scope again reaches the signed-in login on its next request; the role keeps its keys.
  await page.reload()
  await tenantTable(page)
    .getByRole('row', { name: /星河网络/ })
    .getByRole('button', { name: '权限' })
    .click()
  await scope
    .getByRole('table', { name: '租户功能权限矩阵' })
    .getByRole('checkbox', { name: '账号管理：录入账号', exact: true })
    .click()
  await scope.getByRole('button', { name: '保存权限' }).click()
  await expect(scope).toBeHidden()
  expect((await currentIdentity(clerk)).body.permissions).not.toContain('account.create')
  expect((await serviceAnswer(admin, '/role-permissions')).body.policies[role.id]).toContain('account.create')

  await admin.context().close()
  await clerk.context().close()
})

test('deleting and purging need the exact name and the operator’s own password', async ({ browser }) => {
  await service.admin('create-tenant', 'Acme 游戏', 'acme_admin', 'Acme-pass-1')
  const page = operator
  await page.goto(`${service.url}/tenants`)
  const row = tenantTable(page).getByRole('row', { name: /Acme 游戏/ })
  await row.getByRole('button', { name: 'Acme 游戏更多操作' }).click()
  await page.getByRole('menuitem', { name: '删除' }).click()

  const dialog = page.getByRole('dialog', { name: '删除租户' })
  await expect(dialog).toContainText('删除后租户「Acme 游戏」进入已删除列表，所有成员立即无法登录')
  const name = dialog.getByLabel('请输入租户名称「Acme 游戏」确认删除')
  const password = dialog.getByLabel('当前登录密码')
  const confirm = dialog.getByRole('button', { name: '确认删除' })
  // Read-only until focused, so no browser fills them in (the name field has the focus from the start).
  await expect(name).toBeFocused()
  await expect(password).not.toBeEditable()
  await name.fill('acme 游戏')
  await password.click()
  await password.fill(OPERATOR.password)
  await expect(confirm).toBeDisabled()
  await name.fill('  Acme 游戏 ')
  await password.fill('Not-my-password')
  await confirm.click()
  await expect(password).toHaveAttribute('aria-invalid', 'true')
  await expect(dialog.getByText('当前登录密码不正确')).toBeVisible()
  await expect(dialog).toBeVisible()
  expect(await accessibilityProblems(page)).toEqual([])
  await password.fill(OPERATOR.password)
  await confirm.click()
  await expect(dialog).toBeHidden()
  await expect(toast(page)).toContainText('租户已移入已删除列表')
  await expect(tenantTable(page).getByRole('row', { name: /Acme 游戏/ })).toHaveCount(0)

  // Its members are out.
  const member = await freshPage(browser)
  await openLogin(member, service)
  await submitSignIn(member, 'acme_admin', 'Acme-pass-1')
  await expect(toast(member)).toContainText('所属租户已停用，请联系平台管理员')
  await expect(member).toHaveURL(/\/login/)
  await member.context().close()

  await page.getByRole('tab', { name: '已删除' }).click()
  const deleted = page.getByRole('table', { name: '已删除租户' })
  const deletedRow = deleted.getByRole('row', { name: /Acme 游戏/ })
  await expect(deletedRow).toContainText('超级管理员') // the operator's display name
  await screenshot(page, 'tenants-deleted-list')
  expect(await accessibilityProblems(page)).toEqual([])
  await deletedRow.getByRole('button', { name: '彻底删除' }).click()
  const purge = page.getByRole('dialog', { name: '彻底删除租户' })
  await expect(purge).toContainText('删除后无法恢复，平台操作日志保留')
  await purge.getByLabel('请输入租户名称「Acme 游戏」确认删除').fill('Acme 游戏')
  await purge.getByLabel('当前登录密码').click()
  await purge.getByLabel('当前登录密码').fill(OPERATOR.password)
  await purge.getByRole('button', { name: '彻底删除' }).click()
  await expect(purge).toBeHidden()
  await expect(toast(page)).toContainText('租户已彻底删除')
  await expect(deleted).toContainText('没有已删除的租户')
})

test('a located tenant shows alone until the filters change', async () => {
  await service.admin('create-tenant', '北辰科技', 'beichen_admin', 'Beichen-pass-1')
  await service.admin('create-tenant', '南星网络', 'nanxing_admin', 'Nanxing-pass-1')
  const page = operator
  const tenants = (await serviceAnswer(page, '/saas/tenants')).body.items as { id: string; name: string }[]
  const target = tenants.find((t) => t.name === '北辰科技')!
  await page.goto(`${service.url}/tenants?tenantId=${target.id}`)
  await expect(page.getByText('已定位搜索结果')).toBeVisible()
  await expect(tenantTable(page).getByRole('row')).toHaveCount(2) // header and the one tenant
  const search = page.getByRole('searchbox', { name: '搜索租户' })
  await search.fill('南星')
  await expect(page.getByText('已定位搜索结果')).toHaveCount(0)
  expect(new URL(page.url()).searchParams.get('tenantId')).toBeNull()
  await expect(tenantTable(page).getByRole('row', { name: /南星网络/ })).toBeVisible()
  await expect(tenantTable(page).getByRole('row', { name: /北辰科技/ })).toHaveCount(0)
})
