import { describe, expect, it } from 'vitest'
import { ApiError, INVALID_RESPONSE } from '../api/errors'
import { readAnswer } from '../api/read'
import {
  IDENTITY_UNREADABLE,
  identityAnswer,
  roleCaption,
  sameSeat,
  seatKey,
  workspaceKind,
  type Identity,
} from './identity'

const readIdentity = (answer: unknown) => readAnswer(identityAnswer, answer, IDENTITY_UNREADABLE)

const base = { username: 'u', isAdmin: false, roles: ['sales'] }
const company = { name: 'A', shortName: 'a', logo: '', contact: '', phone: '', address: '', intro: '' }

describe('the shape check of GET /auth/me', () => {
  it.each<[string, unknown]>([
    ['the minimum', base],
    ['roles null, read as empty', { ...base, roles: null }],
    [
      'every optional member',
      {
        ...base,
        roleNames: ['销售'],
        permissions: [],
        tenantPermissions: ['account.view'],
        workspace: 'tenant',
        canSwitchWorkspace: true,
        hasWorkspaceChoice: false,
        mustChangeCredentials: false,
        isSuperAdmin: false,
        catalogLocked: 'anything',
        displayName: '张三',
        avatar: 'builtin:03',
        actorId: 'e1',
        userId: 'l1',
        userRole: 'employee',
        tenantId: 't1',
        tenantName: '星辰',
        tenantCode: 'xc',
        company,
      },
    ],
    ['the platform workspace', { ...base, workspace: 'platform' }],
  ])('accepts %s', (_name, answer) => {
    expect(readIdentity(answer).username).toBe('u')
  })

  it('reads null roles as an empty list', () => {
    expect(readIdentity({ ...base, roles: null }).roles).toEqual([])
  })

  it.each<[string, unknown]>([
    ['workspace "shop"', { ...base, workspace: 'shop' }],
    ['a missing username', { isAdmin: false, roles: [] }],
    ['a numeric username', { ...base, username: 1 }],
    ['isAdmin as text', { ...base, isAdmin: 'false' }],
    ['missing roles', { username: 'u', isAdmin: false }],
    ['roles with a number', { ...base, roles: ['a', 1] }],
    ['permissions null', { ...base, permissions: null }],
    ['roleNames as text', { ...base, roleNames: '销售' }],
    ['canSwitchWorkspace as text', { ...base, canSwitchWorkspace: 'true' }],
    ['mustChangeCredentials as a number', { ...base, mustChangeCredentials: 1 }],
    ['tenantId as a number', { ...base, tenantId: 7 }],
    ['a company member that is not text', { ...base, company: { ...company, phone: 123 } }],
    ['a company missing a member', { ...base, company: { name: 'A' } }],
    ['a company that is a list', { ...base, company: [] }],
    ['an array', [base]],
    ['null', null],
    ['text', 'u'],
  ])('rejects %s with "无法读取当前登录身份"', (_name, answer) => {
    let thrown: unknown
    try {
      readIdentity(answer)
    } catch (error) {
      thrown = error
    }
    expect(thrown).toBeInstanceOf(ApiError)
    expect(thrown).toMatchObject({ status: 0, code: INVALID_RESPONSE, message: '无法读取当前登录身份' })
  })
})

describe('workspace kind and role caption', () => {
  const who = (extra: Partial<Identity>): Identity => ({ username: 'u', isAdmin: false, roles: [], ...extra })
  it.each<[string, Partial<Identity>, 'platform' | 'tenant', string]>([
    ['a super admin without workspace', { isSuperAdmin: true }, 'platform', '超级管理员'],
    ['a super admin who entered a tenant', { isSuperAdmin: true, workspace: 'tenant' }, 'tenant', '超级管理员'],
    ['role names', { roleNames: ['销售', '仓管'] }, 'tenant', '销售、仓管'],
    ['a platform user', { workspace: 'platform' }, 'platform', '用户'],
    ['a tenant administrator', { isAdmin: true }, 'tenant', '管理员'],
    ['anyone else', {}, 'tenant', '普通用户'],
  ])('%s', (_name, extra, kind, caption) => {
    expect(workspaceKind(who(extra))).toBe(kind)
    expect(roleCaption(who(extra))).toBe(caption)
  })

  it.each<[Partial<Identity>, boolean]>([
    [{ displayName: 'other name', avatar: 'x', permissions: ['a'] }, true],
    [{ username: 'v' }, false],
    [{ actorId: 'e2' }, false],
    [{ tenantId: 't2' }, false],
    [{ workspace: 'platform' }, false],
    [{ userId: 'l2' }, false],
  ])('a change of %o keeps the seat: %s', (change, same) => {
    const before = who({ actorId: 'e1', tenantId: 't1', workspace: 'tenant' })
    expect(sameSeat(before, { ...before, ...change })).toBe(same)
  })

  it('keys a missing user id like an empty one', () => {
    expect(seatKey({ username: 'alice' })).toBe(seatKey({ username: 'alice', userId: '' }))
    expect(seatKey({ username: 'alice', userId: 'u1' })).not.toBe(seatKey({ username: 'alice' }))
  })
})
