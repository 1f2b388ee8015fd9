// The tenant page against the real service: the operator creates a tenant and narrows its scope; the tenant's
// administrator makes a role from part of it and gives it on the staff page to a second login, which sees only
// what the role allows; a tenant is deleted and purged with its name and the operator's password; a located tenant
// shows alone; the operator's defaults reach the tenants created after them and no other.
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

  // A second login with that role, given on the staff page (an employee belongs to a department).
  await admin.goto(`${service.url}/organization`)
  await admin.getByRole('button', { name: '新增部门' }).click()
  const department = admin.getByRole('dialog', { name: '新增部门' })
  await department.getByLabel('名称').fill('仓库')
  await department.getByRole('button', { name: '保存' }).click()
  await expect(department).toBeHidden()
  await admin.getByRole('list', { name: '部门树' }).getByRole('button', { name: /^仓库/ }).click()
  await admin.getByRole('button', { name: '新增员工' }).click()
  const employee = admin.getByRole('dialog', { name: '新增员工' })
  await expect(employee.getByRole('combobox', { name: '所属部门' })).toContainText('仓库')
  await employee.getByLabel('员工姓名').fill('小王')
  await employee.getByLabel('登录账号').fill('clerk_wang')
  await employee.getByLabel('登录密码').fill('Clerk-pass-1')
  await employee.getByRole('checkbox', { name: '库管', exact: true }).check()
  await employee.getByLabel('登录密码').press('Enter')
  await expect(employee).toBeHidden()
  await expect(admin.getByRole('table', { name: '人员列表' }).getByRole('row', { name: /小王/ })).toContainText('库管')

  const clerk = await freshPage(browser)
  await signIn(clerk, service, 'clerk_wang', 'Clerk-pass-1')
  const identity = (await currentIdentity(clerk)).body
  expect(identity.roleNames).toEqual(['库管'])
  expect(new Set(identity.permissions as string[])).toEqual(
    new Set(['account.create', 'account.view', 'attributes.view', 'dashboard.view', 'game-servers.view', 'games.view']),
  )
  // Its menus hold what its keys allow, the account page, and not the organization pages its administrator has.
  const clerkMenu = sidebar(clerk)
  await expect(clerkMenu.getByRole('link', { name: '账号管理' })).toBeVisible()
  await expect(clerkMenu.getByText('组织管理')).toHaveCount(0)
  await expect(clerkMenu.getByText('店铺管理')).toHaveCount(0)
  await clerkMenu.getByRole('link', { name: '账号管理' }).click()
  await expect(clerk).toHaveURL(/\/accounts/)
  await expect(clerk.getByRole('tablist', { name: '账号页签' })).toBeVisible()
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

test('the defaults for new tenants reach the tenants created after them, and no other', async ({ browser }) => {
  await service.admin('create-tenant', '旧日网络', 'jiuri_admin', 'Jiuri-pass-1')
  const page = operator
  const scopeOf = async (name: string) =>
    ((await serviceAnswer(page, '/saas/tenants')).body.items as { name: string; permissions?: string[] }[]).find(
      (t) => t.name === name,
    )!.permissions
  const earlierScope = await scopeOf('旧日网络')
  await page.goto(`${service.url}/tenants`)

  // A default role, by keyboard from the toolbar on.
  await page.getByRole('button', { name: '租户默认角色' }).focus()
  await page.keyboard.press('Enter')
  const drawer = page.getByRole('dialog', { name: '租户默认角色' })
  const defaults = drawer.getByRole('table', { name: '租户默认角色' })
  await expect(defaults.getByRole('row', { name: /管理员/ })).toContainText('固定身份')
  expect(await accessibilityProblems(page)).toEqual([])
  await drawer.getByRole('button', { name: '新增默认角色' }).focus()
  await page.keyboard.press('Enter')
  const roleDialog = page.getByRole('dialog', { name: '新增默认角色' })
  await roleDialog.getByLabel('角色名称').fill('客服')
  await roleDialog.getByLabel('角色说明').fill('接待买家')
  const roleMatrix = roleDialog.getByRole('table', { name: '默认角色权限矩阵' })
  await roleMatrix.getByRole('checkbox', { name: '账号管理：查看账号', exact: true }).press('Space')
  await expect(roleMatrix.getByRole('checkbox', { name: '账号管理：查看账号', exact: true })).toBeChecked()
  expect(await accessibilityProblems(page)).toEqual([])
  await roleDialog.getByLabel('角色名称').press('Enter')
  await expect(roleDialog).toBeHidden()
  const added = defaults.getByRole('row', { name: /客服/ })
  await expect(added).toContainText('接待买家')
  await expect(added).toContainText('启用')
  await screenshot(page, 'tenant-role-defaults')
  await page.keyboard.press('Escape')
  await expect(drawer).toBeHidden()

  // The administrator's default scope loses statistics.
  await page.getByRole('button', { name: '租户管理员默认权限' }).click()
  const sheet = page.getByRole('dialog', { name: '租户管理员默认权限' })
  const scopeMatrix = sheet.getByRole('table', { name: '租户管理员默认权限矩阵' })
  await expect(scopeMatrix.getByRole('checkbox', { name: '用户管理：管理用户', exact: true })).toHaveCount(0)
  await scopeMatrix.getByRole('checkbox', { name: '统计报表全部权限', exact: true }).press('Space')
  await expect(scopeMatrix.getByRole('checkbox', { name: '统计报表：查看统计报表', exact: true })).not.toBeChecked()
  await screenshot(page, 'tenant-admin-defaults')
  expect(await accessibilityProblems(page)).toEqual([])
  await sheet.getByRole('button', { name: '保存默认权限' }).click()
  await expect(sheet).toBeHidden()

  // A tenant created now starts with both.
  await page.getByRole('button', { name: '新增租户' }).click()
  const dialog = page.getByRole('dialog', { name: '新增租户' })
  await dialog.getByLabel('租户名称').fill('新星网络')
  await dialog.getByLabel('登录账号').fill('xinxing_admin')
  await dialog.getByLabel('登录密码').fill('Xinxing-pass-1')
  await dialog.getByRole('button', { name: '保存' }).click()
  await expect(dialog).toBeHidden()
  const freshScope = await scopeOf('新星网络')
  expect(freshScope).toContain('account.view')
  expect(freshScope).not.toContain('statistics.view')
  const newcomer = await freshPage(browser)
  await signIn(newcomer, service, 'xinxing_admin', 'Xinxing-pass-1')
  const theirs = (await serviceAnswer(newcomer, '/role-permissions')).body
  const copied = theirs.roles.find((r: { name: string }) => r.name === '客服')
  expect(copied).toMatchObject({ description: '接待买家', enabled: true })
  expect(theirs.policies[copied.id]).toEqual(['account.view'])
  expect((await currentIdentity(newcomer)).body.tenantPermissions).not.toContain('statistics.view')

  // The tenant made before keeps what it had.
  expect(await scopeOf('旧日网络')).toEqual(earlierScope)
  const earlier = await freshPage(browser)
  await signIn(earlier, service, 'jiuri_admin', 'Jiuri-pass-1')
  const before = (await serviceAnswer(earlier, '/role-permissions')).body
  expect(before.roles.map((r: { name: string }) => r.name)).not.toContain('客服')

  await newcomer.context().close()
  await earlier.context().close()
})
