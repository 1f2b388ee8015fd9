import { describe, expect, it } from 'vitest'
import { accountSettingsSchema, acceptableLogo, companySchema, MAX_LOGO_BYTES } from './company/form'
import { dictionaryItemSchema } from './dictionary/form'
import { resetPasswordSchema } from './password/rules'
import { employeeSchema } from './staff/form'

const firstMessage = (result: { success: boolean; error?: { issues: { message: string }[] } }) =>
  result.success ? null : result.error!.issues[0].message

describe('a new password counts UTF-8 bytes', () => {
  it.each([
    ['Abc-123', '新密码需为8–72字节'],
    ['王小明', null],
    ['x'.repeat(72), null],
    ['x'.repeat(73), '新密码需为8–72字节'],
    ['王'.repeat(25), '新密码需为8–72字节'],
    ['', '请输入新密码'],
  ])('%s', (password, message) => {
    expect(firstMessage(resetPasswordSchema.safeParse({ password, confirmation: password }))).toBe(message)
  })

  it('needs the same text twice', () => {
    expect(firstMessage(resetPasswordSchema.safeParse({ password: 'Abcdefg-1', confirmation: 'Abcdefg-2' }))).toBe(
      '两次输入的新密码不一致',
    )
    expect(firstMessage(resetPasswordSchema.safeParse({ password: 'Abcdefg-1', confirmation: '' }))).toBe(
      '请再次输入新密码',
    )
  })
})

describe('the employee form', () => {
  const values = {
    name: '王小明',
    enabled: true,
    departmentId: '__none__',
    username: 'xiaoming',
    password: '',
    roles: [],
  }
  it.each([
    [true, {}, '请填写登录密码'],
    [false, {}, null],
    [false, { password: 'short' }, '登录密码需为8–72字节'],
    [true, { password: 'Secret-1', username: '1abc' }, '登录账号需为4–32位，字母开头，可含字母、数字和 . _ -'],
    [true, { password: 'Secret-1', name: '  ' }, '请填写员工姓名'],
  ])('creating %s with %o', (creating, change, message) => {
    expect(firstMessage(employeeSchema(creating).safeParse({ ...values, ...change }))).toBe(message)
  })
})

describe('the company form', () => {
  const company = { name: '甲公司', shortName: '', contact: '', phone: '', address: '', intro: '', logo: '' }
  it.each([
    ['name', 50, '公司名称最多50字'],
    ['shortName', 20, '公司简称最多20字'],
    ['contact', 20, '联系人最多20字'],
    ['phone', 30, '联系电话最多30字'],
    ['address', 100, '地址最多100字'],
    ['intro', 200, '简介最多200字'],
  ])('%s takes %i characters and refuses one more', (field, limit, message) => {
    expect(companySchema.safeParse({ ...company, [field]: '字'.repeat(limit) }).success).toBe(true)
    expect(firstMessage(companySchema.safeParse({ ...company, [field]: '字'.repeat(limit + 1) }))).toBe(message)
  })

  it('trims what it sends and needs a name', () => {
    expect(companySchema.parse({ ...company, name: ' 甲公司 ', intro: ' 第一行\n第二行 ' })).toMatchObject({
      name: '甲公司',
      intro: '第一行\n第二行',
    })
    expect(firstMessage(companySchema.safeParse({ ...company, name: ' ' }))).toBe('请输入公司名称')
  })

  it.each([
    ['image/png', MAX_LOGO_BYTES, true],
    ['image/jpeg', 10, true],
    ['image/png', MAX_LOGO_BYTES + 1, false],
    ['image/gif', 10, false],
  ])('a %s logo of %i bytes is acceptable: %s', (type, size, ok) => {
    expect(acceptableLogo({ type, size })).toBe(ok)
  })
})

describe('the business settings', () => {
  it.each([
    ['1', 1, null],
    ['365', 365, null],
    [365, 365, null],
    ['0', null, '最少 1 天'],
    ['366', null, '最多 365 天'],
    ['2.5', null, '须为整数'],
    ['', null, '请输入天数'],
  ])('%s', (typed, days, message) => {
    const result = accountSettingsSchema.safeParse({ saleWaitReminderDays: typed })
    expect(firstMessage(result)).toBe(message)
    if (result.success) expect(result.data.saleWaitReminderDays).toBe(days)
  })
})

describe('a dictionary item', () => {
  it.each([
    [{ id: 'xianyu', label: '闲鱼' }, null],
    [{ id: '', label: '闲鱼' }, '请填写标识'],
    [{ id: 'xian yu', label: '闲鱼' }, '标识只能包含字母、数字、_ 和 -，最多64个字符'],
    [{ id: 'x'.repeat(65), label: '闲鱼' }, '标识只能包含字母、数字、_ 和 -，最多64个字符'],
    [{ id: 'xianyu', label: '' }, '请填写名称'],
    [{ id: 'xianyu', label: '字'.repeat(81) }, '请输入符合长度要求的内容'],
  ])('%o', (item, message) => {
    expect(firstMessage(dictionaryItemSchema.safeParse({ ...item, enabled: true }))).toBe(message)
  })
})
