import { describe, expect, it } from 'vitest'
import type { Identity } from '@/core/session'
import { NO_ACCESS_TEXTS, noAccessTexts } from './noAccess'

const person = (extra: Partial<Identity>): Identity => ({ username: 'someone', isAdmin: false, roles: [], ...extra })

describe('no-access texts', () => {
  it.each([
    ['a platform user without roles', person({ workspace: 'platform' }), NO_ACCESS_TEXTS.platformMember],
    [
      'a platform administrator who is not the super administrator',
      person({ workspace: 'platform', isAdmin: true }),
      NO_ACCESS_TEXTS.platformMember,
    ],
    [
      'the super administrator',
      person({ workspace: 'platform', isAdmin: true, isSuperAdmin: true }),
      NO_ACCESS_TEXTS.superAdmin,
    ],
    [
      'the super administrator without a workspace member',
      person({ isAdmin: true, isSuperAdmin: true }),
      NO_ACCESS_TEXTS.superAdmin,
    ],
    [
      'the super administrator inside a tenant',
      person({ workspace: 'tenant', isAdmin: true, isSuperAdmin: true }),
      NO_ACCESS_TEXTS.tenantBySuperAdmin,
    ],
    ['a tenant member', person({ workspace: 'tenant' }), NO_ACCESS_TEXTS.tenantMember],
    ['nobody yet (before the identity arrives)', person({ username: '' }), NO_ACCESS_TEXTS.tenantMember],
  ])('%s', (_, identity, expected) => {
    expect(noAccessTexts(identity)).toEqual(expected)
  })

  it('never tells anyone to contact themselves', () => {
    const superAdmin = noAccessTexts(person({ workspace: 'platform', isSuperAdmin: true, isAdmin: true }))
    expect(superAdmin.text).not.toContain('联系超级管理员')
    const tenantAdmin = noAccessTexts(person({ workspace: 'tenant', isAdmin: true }))
    expect(tenantAdmin.text).not.toContain('管理员')
  })

  it('a tenant administrator is pointed at the platform, with its contacts when it has any', () => {
    const admin = person({ workspace: 'tenant', isAdmin: true })
    expect(noAccessTexts(admin)).toEqual(NO_ACCESS_TEXTS.tenantAdmin)
    expect(
      noAccessTexts(admin, [
        { label: '电话', value: '400-800-1234' },
        { label: '邮箱', value: 'ops@example.com' },
      ]).text,
    ).toBe(`${NO_ACCESS_TEXTS.tenantAdmin.text}（电话 400-800-1234，邮箱 ops@example.com）`)
  })
})
