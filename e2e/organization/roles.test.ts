// The platform's role page against the real service: the super administrator makes a staff role and grants it
// keys (a management key brings its view key; super-only keys are never offered); a member who may only look sees
// everything read-only.
import { expect, test, type Page } from '@playwright/test'
import { startService, type Service } from '../support/service'
import { accessibilityProblems, freshPage, screenshot, serviceAnswer, signIn, takeOverPlatform } from '../admin/support'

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

const matrix = (page: Page) => page.getByRole('table', { name: '平台角色权限矩阵' })
const item = (page: Page, name: string) => matrix(page).getByRole('checkbox', { name, exact: true })

test('a staff role made and granted keys by the super administrator; a viewer sees it read-only', async ({
  browser,
}) => {
  const page = operator
  await page.goto(`${service.url}/settings/roles`)
  await expect(page.getByRole('heading', { name: '超级管理员' })).toBeVisible()
  await expect(page.getByText('拥有全部平台管理权限，不可编辑、删除或委派')).toBeVisible()
  await expect(item(page, '租户管理：删除租户')).toBeChecked()
  await expect(item(page, '租户管理：删除租户')).toBeDisabled()

  await page.getByRole('button', { name: '新增角色' }).click()
  const dialog = page.getByRole('dialog', { name: '新增角色' })
  await expect(dialog.getByRole('switch', { name: '启用角色' })).toBeChecked()
  await dialog.getByLabel('角色名称').fill('  客服主管 ')
  await dialog.getByRole('button', { name: '保存角色' }).click()
  await expect(dialog).toBeHidden()

  await page.getByRole('button', { name: '客服主管' }).click()
  await expect(page.getByText('已授权 0 项平台权限')).toBeVisible()
  const save = page.getByRole('button', { name: '保存权限' })
  await expect(save).toBeDisabled()
  await item(page, '租户管理：管理租户').click()
  await expect(item(page, '租户管理：查看租户')).toBeChecked()
  await expect(item(page, '平台用户：重置密码')).toBeDisabled() // only the super administrator holds it
  await expect(save).toBeEnabled()
  await screenshot(page, 'platform-role-permissions')
  expect(await accessibilityProblems(page)).toEqual([])
  const patched = page.waitForResponse(
    (r) => r.url().includes('/api/v1/saas/platform-roles/') && r.request().method() === 'PATCH',
  )
  await save.click()
  expect((await patched).status()).toBe(200)
  await expect(page.getByText('已授权 2 项平台权限')).toBeVisible()
  const stored = (await serviceAnswer(page, '/saas/platform-roles')).body.items.find(
    (r: { name: string }) => r.name === '客服主管',
  )
  expect(new Set(stored.permissions)).toEqual(new Set(['platform.tenants.manage', 'platform.tenants.view']))

  // A changed, unsaved information dialog asks before it closes.
  await page.getByRole('button', { name: '编辑信息' }).click()
  const edit = page.getByRole('dialog', { name: '编辑角色' })
  await edit.getByLabel('角色名称').fill('客服组')
  await page.keyboard.press('Escape')
  const discard = page.getByRole('alertdialog', { name: '放弃未保存的修改？' })
  await expect(discard).toBeVisible()
  await discard.getByRole('button', { name: '继续编辑' }).click()
  await expect(edit.getByLabel('角色名称')).toHaveValue('客服组')
  await page.keyboard.press('Escape')
  await page.getByRole('alertdialog', { name: '放弃未保存的修改？' }).getByRole('button', { name: '放弃修改' }).click()
  await expect(edit).toBeHidden()

  // A member who may look at roles but not change them.
  await service.admin('create-platform-user', 'role_viewer', 'Viewer-pass-1', '--permissions', 'platform.roles.view')
  const viewer = await freshPage(browser)
  await signIn(viewer, service, 'role_viewer', 'Viewer-pass-1')
  await viewer.goto(`${service.url}/settings/roles`)
  await viewer.getByRole('button', { name: '客服主管' }).click()
  await expect(viewer.getByRole('button', { name: '查看信息' })).toBeVisible()
  await expect(viewer.getByRole('button', { name: '新增角色' })).toHaveCount(0)
  await expect(viewer.getByRole('button', { name: '保存权限' })).toHaveCount(0)
  await expect(item(viewer, '租户管理：管理租户')).toBeDisabled()
  await viewer.getByRole('button', { name: '查看信息' }).click()
  const look = viewer.getByRole('dialog', { name: '查看角色' })
  await expect(look.getByRole('button', { name: '保存角色' })).toHaveCount(0)
  await look.getByRole('button', { name: '关闭' }).last().click()
  await expect(look).toBeHidden()
  await viewer.context().close()
})
