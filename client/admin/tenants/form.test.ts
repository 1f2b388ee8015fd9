import { describe, expect, it } from 'vitest'
import { confirmationSchema, tenantCreateSchema } from './form'

const valid = {
  name: ' 星河网络 ',
  loginUsername: ' xinghe ',
  loginPassword: 'Tenant-pass-1',
  enabled: true,
  customerService: false,
}
const problems = (result: {
  success: boolean
  error?: { issues: { path: (string | number)[]; message: string }[] }
}) => (result.success ? [] : result.error!.issues.map((issue) => `${issue.path.join('.')}: ${issue.message}`))

describe('the tenant dialog', () => {
  it('sends the name and the login trimmed, the password as typed', () => {
    const result = tenantCreateSchema.parse({ ...valid, loginPassword: ' spaced pass ' })
    expect(result).toMatchObject({ name: '星河网络', loginUsername: 'xinghe', loginPassword: ' spaced pass ' })
  })

  it.each([
    ['an empty name', { name: '  ' }, 'name: 请输入租户名称'],
    ['a name of 81 characters', { name: '星'.repeat(81) }, 'name: 租户名称最多 80 个字'],
    ['no login', { loginUsername: ' ' }, 'loginUsername: 请输入登录账号'],
    [
      'a login starting with a digit',
      { loginUsername: '1xinghe' },
      'loginUsername: 账号需为 4–32 位，字母开头，可含字母、数字和 . _ -',
    ],
    ['no password', { loginPassword: '' }, 'loginPassword: 请输入登录密码'],
  ])('refuses %s', (_, change, message) => {
    expect(problems(tenantCreateSchema.safeParse({ ...valid, ...change }))).toEqual([message])
  })
})

describe('the delete confirmation', () => {
  const schema = confirmationSchema(() => 'Acme 游戏')
  it.each([
    ['the name typed with spaces around', { confirmName: '  Acme 游戏 ', password: 'x' }, []],
    ['a name differing in case', { confirmName: 'acme 游戏', password: 'x' }, ['confirmName: 名称不一致']],
    ['no password', { confirmName: 'Acme 游戏', password: '' }, ['password: 请输入当前登录密码']],
  ])('%s', (_, values, expected) => {
    expect(problems(schema.safeParse(values))).toEqual(expected)
  })
})
