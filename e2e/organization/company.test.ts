// Company profile, business settings and the business dictionary against the real service.
import { expect, test, type Page } from '@playwright/test'
import { startService, type Service } from '../support/service'
import { expectAccessible, screenshot, signedIn } from './support'

const PASSWORD = 'Company-Passw0rd!'
let service: Service

test.beforeAll(async () => {
  service = await startService()
  await service.admin(
    'create-tenant',
    '星河游戏工作室',
    'starboss',
    PASSWORD,
    '--contact',
    '林经理',
    '--phone',
    '13800000000',
  )
})
test.afterAll(async () => {
  await service?.stop()
})

/** A picture drawn in the page, as the bytes of a file of that type. */
async function picture(page: Page, type: string, width: number, height: number): Promise<Buffer> {
  const dataUrl = await page.evaluate(
    ({ type, width, height }) => {
      const canvas = document.createElement('canvas')
      canvas.width = width
      canvas.height = height
      const context = canvas.getContext('2d')!
      context.fillStyle = '#2a62f0'
      context.fillRect(0, 0, width, height)
      return canvas.toDataURL(type)
    },
    { type, width, height },
  )
  return Buffer.from(dataUrl.split(',')[1], 'base64')
}

test('the company profile saves trimmed texts and a scaled logo, and the header shows them', async ({ browser }) => {
  const page = await signedIn(browser, service, 'starboss', PASSWORD, '/settings/company')
  const form = page.getByRole('form', { name: '公司信息' })
  await expect(form.getByLabel('公司名称')).toHaveValue('星河游戏工作室')
  const save = form.getByRole('button', { name: '保存' })
  await expect(save).toBeDisabled()
  await expect(form.getByRole('button', { name: '重置修改' })).toBeDisabled()

  const chooser = form.getByLabel('选择Logo图片')
  await chooser.setInputFiles({ name: 'logo.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') })
  await expect(page.getByText('请选择2MiB以内的PNG或JPEG图片')).toBeVisible()
  await chooser.setInputFiles({
    name: 'logo.png',
    mimeType: 'image/png',
    buffer: await picture(page, 'image/png', 800, 400),
  })
  await expect(form.getByText('支持PNG、JPEG，不超过2MiB，保存时等比缩放')).toBeVisible()

  await form.getByLabel('公司简称').fill('  星河  ')
  await form.getByLabel('简介').fill('专业回收\n诚信经营')
  await form.getByLabel('联系人').fill('字'.repeat(21))
  await save.click()
  await expect(form.getByText('联系人最多20字')).toBeVisible()
  await form.getByLabel('联系人').fill('林经理')
  await expectAccessible(page)
  await save.click()
  await expect(page.getByText('公司信息已保存')).toBeVisible()
  await expect(form.getByLabel('公司简称')).toHaveValue('星河')
  await expect(save).toBeDisabled()

  // The header's brand: the short name, and the stored logo (scaled to 256 pixels on its longer side).
  const brand = page.getByRole('banner').getByLabel('星河首页')
  await expect(brand).toBeVisible()
  await expect(brand.locator('img')).toHaveAttribute('src', /\/api\/v1\/company\/logo\//)
  const logo = form.getByRole('img', { name: '公司Logo' })
  const size = await logo.evaluate(async (image: HTMLImageElement) => {
    await image.decode()
    return [image.naturalWidth, image.naturalHeight, image.src]
  })
  expect(size.slice(0, 2)).toEqual([256, 128])
  expect(String(size[2])).toContain('/api/v1/company/logo/')
  await screenshot(page, 'organization-company')
})

test('business settings keep the reminder days between 1 and 365', async ({ browser }) => {
  const page = await signedIn(browser, service, 'starboss', PASSWORD, '/settings/business')
  const days = page.getByLabel('出售中等待提醒天数')
  await expect(days).toHaveValue('7')
  const save = page.getByRole('button', { name: '保存' })
  await expect(save).toBeDisabled()
  await days.fill('0')
  await save.click()
  await expect(page.getByText('最少 1 天')).toBeVisible()
  await days.fill('365')
  await days.press('Enter')
  await expect(page.getByText('已保存账号业务配置')).toBeVisible()
  await page.reload()
  await expect(page.getByLabel('出售中等待提醒天数')).toHaveValue('365')
  await expectAccessible(page)
})

test('the business dictionary keeps items per type; a deleted one leaves the list', async ({ browser }) => {
  const page = await signedIn(browser, service, 'starboss', PASSWORD, '/settings/dictionaries')
  await expect(page.getByRole('tab', { name: '收号渠道' })).toHaveAttribute('aria-selected', 'true')
  const channels = page.getByRole('table', { name: '收号渠道列表' })
  await expect(channels).toContainText('暂无配置，可先新增当前类型')

  for (const [id, label] of [
    ['xianyu', '闲鱼'],
    ['wechat', '微信群'],
  ]) {
    await page.getByRole('button', { name: '新增收号渠道' }).click()
    const editor = page.getByRole('dialog', { name: '新增收号渠道' })
    await editor.getByLabel('标识').fill(id)
    await editor.getByLabel('名称').fill(label)
    await editor.getByLabel('名称').press('Enter')
    await expect(editor).toBeHidden()
  }
  await expect(channels.getByRole('row', { name: /xianyu/ })).toContainText('闲鱼')
  await expectAccessible(page)

  // The identifier of an existing item stays as it is.
  await channels
    .getByRole('row', { name: /xianyu/ })
    .getByRole('button', { name: '编辑' })
    .click()
  const edit = page.getByRole('dialog', { name: '编辑收号渠道' })
  await expect(edit.getByLabel('标识')).toHaveAttribute('readonly', '')
  await expectAccessible(page)
  await edit.getByRole('button', { name: '取消' }).click()

  // A duplicate id, even of another type, is the service's refusal on the field.
  await page.getByRole('tab', { name: '账号标签' }).click()
  const tags = page.getByRole('table', { name: '账号标签列表' })
  await expect(tags).toContainText('暂无配置，可先新增当前类型')
  await page.getByRole('button', { name: '新增账号标签' }).click()
  const tagEditor = page.getByRole('dialog', { name: '新增账号标签' })
  await tagEditor.getByLabel('标识').fill('xianyu')
  await tagEditor.getByLabel('名称').fill('闲鱼号')
  await tagEditor.getByRole('button', { name: '保存' }).click()
  await expect(tagEditor.getByText('标识已被使用（含已删除的字典项），请换一个标识')).toBeVisible()
  await page.keyboard.press('Escape')
  await expect(tagEditor).toBeHidden()

  await page.getByRole('tab', { name: '收号渠道' }).click()
  await screenshot(page, 'organization-dictionary')
  await channels.getByRole('button', { name: '微信群更多操作' }).click()
  await page.getByRole('menuitem', { name: '删除' }).click()
  const confirm = page.getByRole('alertdialog', { name: '删除字典项' })
  await expect(confirm).toContainText('确认删除「微信群」？删除后将保留历史关联')
  await expectAccessible(page)
  await confirm.getByRole('button', { name: '确认删除' }).click()
  await expect(page.getByText('字典项已删除')).toBeVisible()
  await expect(channels.getByRole('row', { name: /wechat/ })).toHaveCount(0)
  // Records that keep the id still find its name.
  const references = await page.evaluate(async () =>
    (await fetch('/api/v1/dictionary-items?page=1&pageSize=100&includeDeleted=true')).json(),
  )
  expect(references.items).toContainEqual({
    id: 'wechat',
    type: 'recovery_channel',
    label: '微信群',
    enabled: false,
    deleted: true,
  })
})
