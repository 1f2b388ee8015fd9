// The staff page against the real service: a tenant administrator builds a department tree and adds an employee
// with a login and a role; the employee signs in and sees what the role allows; a password reset sends the
// employee back to the sign-in page on its next step.
import { expect, test, type Page } from '@playwright/test'
import { startService, type Service } from '../support/service'
import { expectAccessible, screenshot, signedIn } from './support'

const PASSWORD = 'Staff-Passw0rd!'
let service: Service
let tenantId = ''

test.beforeAll(async () => {
  service = await startService()
  tenantId = String(
    JSON.parse(await service.admin('create-tenant', '星河游戏工作室', 'starboss', PASSWORD, '--contact', '林经理'))
      .tenantId,
  )
  // A role for the new employee: the company profile only. (The admin command names it after its first holder.)
  await service.admin(
    'create-employee',
    tenantId,
    'rolekeeper',
    PASSWORD,
    '--name',
    '角色样本',
    '--permissions',
    'company.view',
  )
})
test.afterAll(async () => {
  await service?.stop()
})

const tree = (page: Page) => page.getByRole('list', { name: '部门树' })
const staffTable = (page: Page) => page.getByRole('table', { name: '人员列表' })

async function addDepartment(page: Page, name: string) {
  await page.getByRole('button', { name: '新增部门' }).click()
  const dialog = page.getByRole('dialog', { name: '新增部门' })
  await dialog.getByLabel('名称').fill(name)
  await dialog.getByRole('button', { name: '保存' }).click()
  await expect(dialog).toBeHidden()
  await expect(tree(page).getByRole('button', { name: new RegExp(`^${name}`) })).toBeVisible()
}

test('an administrator builds a tree, adds an employee with a role, and a reset password ends its session', async ({
  browser,
}) => {
  const admin = await signedIn(browser, service, 'starboss', PASSWORD, '/organization')
  await expect(admin.getByRole('heading', { name: '组织管理' })).toBeVisible()
  await expect(tree(admin)).toContainText('暂无内容，请先新增')

  // Two levels: 销售中心, and 一组 made while 销售中心 is selected lands under it.
  await addDepartment(admin, '销售中心')
  await tree(admin)
    .getByRole('button', { name: /^销售中心/ })
    .click()
  await addDepartment(admin, '一组')
  const editSales = admin.getByRole('button', { name: '编辑销售中心' })
  await editSales.click()
  const editor = admin.getByRole('dialog', { name: '编辑部门' })
  await editor.getByRole('combobox', { name: '上级部门' }).click()
  // Neither the department itself nor anything below it is offered as its parent.
  await expect(admin.getByRole('option')).toHaveText(['无上级部门'])
  await admin.keyboard.press('Escape')
  await expectAccessible(admin)
  await editor.getByRole('button', { name: '取消' }).click()
  await expect(editor).toBeHidden()

  // Quick search finds the department and opens the page on it.
  await tree(admin)
    .getByRole('button', { name: /^销售中心/ })
    .click()
  await admin.keyboard.press('Control+k')
  const search = admin.getByRole('dialog', { name: '快速搜索' })
  await search.getByRole('combobox', { name: '搜索' }).fill('一组')
  const found = search.getByRole('group', { name: '部门与员工' }).getByRole('option', { name: /一组/ })
  await expect(found).toContainText('部门 · 销售中心')
  await found.click()
  await expect(admin).toHaveURL(/\/organization\?departmentId=/)
  await expect(tree(admin).getByRole('button', { name: /^一组/ })).toHaveAttribute('aria-pressed', 'true')

  // The employee, with its login and the role, in 一组 (the selected department).
  await admin.getByRole('button', { name: '新增员工' }).click()
  const form = admin.getByRole('dialog', { name: '新增员工' })
  await expect(form.getByRole('combobox', { name: '所属部门' })).toContainText('一组')
  await form.getByLabel('员工姓名').fill('王小明')
  await form.getByLabel('登录账号').fill('xiaoming')
  await form.getByLabel('登录密码').fill('Xiaoming-pass-1')
  await form.getByRole('checkbox', { name: 'rolekeeper 的角色' }).check()
  await expectAccessible(admin)
  // By keyboard: the focus is inside the dialog; Enter in a field sends the form.
  await form.getByLabel('登录密码').press('Enter')
  await expect(form).toBeHidden()

  const row = staffTable(admin).getByRole('row', { name: /王小明/ })
  await expect(row).toContainText('xiaoming')
  await expect(row).toContainText('一组')
  await expect(row).toContainText('rolekeeper 的角色')
  // The tree counts the employee in 一组 and in 销售中心 above it.
  await expect(tree(admin).getByRole('button', { name: /^销售中心/ })).toContainText('1')
  await expectAccessible(admin)
  await screenshot(admin, 'organization-staff')

  // The employee signs in and holds what the role gives: the company profile, not the staff page.
  const employee = await signedIn(browser, service, 'xiaoming', 'Xiaoming-pass-1', '/settings/company')
  await expect(employee.getByRole('form', { name: '公司信息' })).toBeVisible()
  await expect(employee.getByRole('textbox', { name: '公司名称' })).toHaveValue('星河游戏工作室')
  await expect(employee.getByRole('button', { name: '保存' })).toHaveCount(0)
  await expect(employee.getByRole('link', { name: '部门与员工' })).toHaveCount(0)

  // The administrator resets the password; the employee's next step lands on the sign-in page.
  await row.getByRole('button', { name: '重置密码' }).click()
  const reset = admin.getByRole('dialog', { name: '重置 王小明 的密码' })
  await reset.getByRole('textbox', { name: '新密码', exact: true }).fill('Abc-123')
  await reset.getByLabel('确认新密码').fill('Abc-123')
  await reset.getByRole('button', { name: '重置密码' }).click()
  await expect(reset.getByText('新密码需为8–72字节')).toBeVisible()
  // Three Chinese characters are nine bytes: long enough.
  await reset.getByRole('textbox', { name: '新密码', exact: true }).fill('王小明')
  await reset.getByLabel('确认新密码').fill('王小明')
  await expectAccessible(admin)
  await reset.getByRole('button', { name: '重置密码' }).click()
  await expect(admin.getByText('已重置王小明的密码，对方需用新密码重新登录')).toBeVisible()
  await expect(reset).toBeHidden()

  await employee.getByRole('link', { name: '业务配置' }).click()
  await employee.waitForURL(/\/login/)
  expect(new URL(employee.url()).searchParams.get('expired')).toBe('1')
})
