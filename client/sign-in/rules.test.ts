import { describe, expect, it } from 'vitest'
import type { z } from 'zod'
import { schemaMessages } from '@/core/forms'
import {
  characterCount,
  credentialSchema,
  PHONE_PATTERN,
  registrationRequest,
  registrationSchema,
  SIGN_IN_HELP,
  signInHelpText,
  signInSchema,
  USERNAME_PATTERN,
  utf8ByteCount,
  type RegistrationForm,
} from './rules'

/** The first failing field in page order (the order of the form's keys) and its message, as the forms show it. */
function firstProblem(schema: z.ZodTypeAny, form: Record<string, string>) {
  const messages = schemaMessages(schema, form)
  const field = Object.keys(form).find((key) => messages[key])
  return field ? { field, message: messages[field]! } : null
}

type CredentialForm = { username: string; password: string; confirmation: string }

describe('user name pattern', () => {
  it.each([
    ['abcd', true],
    ['Abc1', true],
    ['a.b-c_d', true],
    ['Z' + 'x'.repeat(31), true],
    ['abc', false],
    ['Z' + 'x'.repeat(32), false],
    ['1abc', false],
    ['_abc', false],
    ['ab cd', false],
    ['abc@d', false],
    ['中文账号', false],
    ['abcd\n', false],
  ])('%j → %s', (name, ok) => {
    expect(USERNAME_PATTERN.test(name)).toBe(ok)
  })
})

describe('phone pattern', () => {
  it.each([
    ['13800138000', true],
    ['19912345678', true],
    ['12800138000', false],
    ['10800138000', false],
    ['1380013800', false],
    ['138001380000', false],
    ['23800138000', false],
    ['1380013800a', false],
    ['+8613800138000', false],
  ])('%j → %s', (phone, ok) => {
    expect(PHONE_PATTERN.test(phone)).toBe(ok)
  })
})

describe('counting', () => {
  it.each([
    ['abcdefgh', 8, 8],
    ['密码密码密码密码', 8, 24],
    ['😀😀', 2, 8],
    ['é', 1, 2],
  ])('%j has %i characters and %i bytes', (text, characters, bytes) => {
    expect(characterCount(text)).toBe(characters)
    expect(utf8ByteCount(text)).toBe(bytes)
  })
})

describe('sign-in form', () => {
  it.each([
    [{ username: '', password: '' }, '请输入登录账号'],
    [{ username: '   ', password: 'x' }, '请输入登录账号'],
    [{ username: 'admin', password: '' }, '请输入密码'],
    [{ username: 'admin', password: ' ' }, ''],
  ])('%j → %j', (form, message) => {
    expect(firstProblem(signInSchema, form)?.message ?? '').toBe(message)
  })
})

describe('registration: only the first failing field, in page order', () => {
  const valid: RegistrationForm = {
    companyName: '星河游戏工作室',
    contactName: '王小明',
    phone: '13800138000',
    username: 'starriver',
    password: 'abcdefgh',
    confirmation: 'abcdefgh',
  }

  it.each<[string, Partial<RegistrationForm>, string | null, string]>([
    ['valid', {}, null, ''],
    [
      'everything empty',
      { companyName: '', contactName: '', phone: '', username: '', password: '', confirmation: '' },
      'companyName',
      '请输入公司名称',
    ],
    ['company name only spaces', { companyName: '   ' }, 'companyName', '请输入公司名称'],
    ['company name of 50 characters', { companyName: '公'.repeat(50) }, null, ''],
    ['company name of 51 characters', { companyName: '公'.repeat(51) }, 'companyName', '公司名称最多 50 字'],
    ['company name padded to 52 but 50 inside', { companyName: ` ${'公'.repeat(50)} ` }, null, ''],
    ['contact missing while phone is also bad', { contactName: '', phone: '123' }, 'contactName', '请输入联系人'],
    ['contact of 21 characters', { contactName: '名'.repeat(21) }, 'contactName', '联系人最多 20 字'],
    ['phone with a wrong second digit', { phone: '12800138000' }, 'phone', '请输入 11 位手机号'],
    ['phone with spaces around', { phone: ' 13800138000 ' }, null, ''],
    ['user name starting with a digit', { username: '1abc' }, 'username', '4–32 位，字母开头，可含字母、数字和 . _ -'],
    ['user name empty', { username: '' }, 'username', '4–32 位，字母开头，可含字母、数字和 . _ -'],
    ['password of 7 characters', { password: 'abcdefg', confirmation: 'abcdefg' }, 'password', '密码至少 8 位'],
    // Characters, not bytes: eight Chinese characters are 24 bytes and still only eight characters.
    ['password of 8 Chinese characters', { password: '密'.repeat(8), confirmation: '密'.repeat(8) }, null, ''],
    ['password of 72 characters', { password: 'a'.repeat(72), confirmation: 'a'.repeat(72) }, null, ''],
    [
      'password of 73 characters',
      { password: 'a'.repeat(73), confirmation: 'a'.repeat(73) },
      'password',
      '密码最多 72 位',
    ],
    [
      'password of 30 Chinese characters (90 bytes)',
      { password: '密'.repeat(30), confirmation: '密'.repeat(30) },
      null,
      '',
    ],
    ['confirmation empty', { confirmation: '' }, 'confirmation', '请再次输入密码'],
    ['confirmation differs', { confirmation: 'abcdefgH' }, 'confirmation', '两次输入的密码不一致'],
  ])('%s', (_name, change, field, message) => {
    const problem = firstProblem(registrationSchema, { ...valid, ...change })
    expect(problem?.field ?? null).toBe(field)
    expect(problem?.message ?? '').toBe(message)
  })

  it('sends every text trimmed except the password', () => {
    const checked = registrationSchema.parse({
      companyName: ' 星河 ',
      contactName: ' 王 ',
      phone: ' 13800138000 ',
      username: ' starriver ',
      password: ' pass word ',
      confirmation: ' pass word ',
    })
    expect(registrationRequest(checked)).toEqual({
      companyName: '星河',
      contactName: '王',
      phone: '13800138000',
      username: 'starriver',
      password: ' pass word ',
    })
  })
})

describe('credential change: each field its own message', () => {
  const initial = 'admin'
  const valid: CredentialForm = { username: 'owner01', password: 'abcdefgh', confirmation: 'abcdefgh' }

  it.each<[string, Partial<CredentialForm>, Partial<Record<keyof CredentialForm, string>>]>([
    ['valid', {}, {}],
    [
      'everything empty',
      { username: '', password: '', confirmation: '' },
      { username: '请输入新登录账号', password: '请输入新密码', confirmation: '请再次输入新密码' },
    ],
    ['user name equal to the initial one', { username: 'admin' }, { username: '请设置与初始账号不同的新账号' }],
    ['user name differing only in case', { username: 'Admin' }, {}],
    [
      'user name breaking the pattern',
      { username: 'ad' },
      { username: '账号需为 4–32 位，字母开头，可含字母、数字和 . _ -，区分大小写' },
    ],
    // Bytes, not characters: eight Chinese characters are 24 bytes and pass; seven ASCII characters do not.
    ['password of 8 Chinese characters', { password: '密'.repeat(8), confirmation: '密'.repeat(8) }, {}],
    [
      'password of 7 ASCII characters',
      { password: 'abcdefg', confirmation: 'abcdefg' },
      { password: '密码需为 8–72 字节' },
    ],
    ['password of 72 bytes', { password: 'a'.repeat(72), confirmation: 'a'.repeat(72) }, {}],
    [
      'password of 25 Chinese characters (75 bytes)',
      { password: '密'.repeat(25), confirmation: '密'.repeat(25) },
      { password: '密码需为 8–72 字节' },
    ],
    ['password of 3 Chinese characters (9 bytes)', { password: '密码啊', confirmation: '密码啊' }, {}],
    ['confirmation differs', { confirmation: 'abcdefgx' }, { confirmation: '两次密码不一致' }],
  ])('%s', (_name, change, expected) => {
    expect(
      schemaMessages(
        credentialSchema(() => initial),
        { ...valid, ...change },
      ),
    ).toEqual(expected)
  })
})

describe('sign-in help text', () => {
  it.each([
    [[], SIGN_IN_HELP],
    [[{ label: '电话', value: '400-800-1234' }], `${SIGN_IN_HELP}（电话 400-800-1234）`],
    [
      [
        { label: '电话', value: '400-800-1234' },
        { label: '微信', value: 'cx_kf' },
        { label: '服务时间', value: '9:00–21:00' },
      ],
      `${SIGN_IN_HELP}（电话 400-800-1234，微信 cx_kf，服务时间 9:00–21:00）`,
    ],
  ])('%j', (contacts, text) => {
    expect(signInHelpText(contacts)).toBe(text)
  })
})
