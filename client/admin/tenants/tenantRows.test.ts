import { describe, expect, it } from 'vitest'
import { confirmsName, tenantSummary, validLogin, visibleTenants } from './tenantRows'

const tenants = [
  { id: 't1', name: '星河网络', code: '100001', enabled: true },
  { id: 't2', name: 'Acme 游戏', code: '100002', enabled: false },
  { id: 't3', name: '平台自身', code: '100003', enabled: true, isSuperAdmin: true },
]
const ids = (list: { id: string }[]) => list.map((t) => t.id)

describe('the active tenant list', () => {
  it.each([
    ['everything but the platform record', {}, ['t1', 't2']],
    ['keyword in the name, any case, trimmed', { keyword: '  acme ' }, ['t2']],
    ['keyword in the code', { keyword: '0001' }, ['t1']],
    ['keyword across name and code', { keyword: '网络 100001' }, ['t1']],
    ['status', { status: 'disabled' as const }, ['t2']],
    [
      'a located tenant alone, the filters ignored',
      { tenantId: 't2', keyword: '星河', status: 'enabled' as const },
      ['t2'],
    ],
    ['never the platform record, even located', { tenantId: 't3' }, []],
  ])('%s', (_, filter, expected) => {
    expect(ids(visibleTenants(tenants, filter))).toEqual(expected)
  })

  it('counts the listed tenants and the enabled ones', () => {
    expect(tenantSummary(tenants)).toEqual({ total: 2, enabled: 1 })
  })
})

describe('form rules', () => {
  it.each([
    ['xinghe', true],
    ['Xh.ops_2-a', true],
    ['a' + 'b'.repeat(31), true],
    ['1xinghe', false],
    ['abc', false],
    ['a' + 'b'.repeat(32), false],
    ['星河网络', false],
    ['has space', false],
  ])('login %s → %s', (login, valid) => {
    expect(validLogin(login)).toBe(valid)
  })

  it('compares the confirmation name after trimming, case-sensitively', () => {
    expect(confirmsName('  Acme 游戏 ', 'Acme 游戏')).toBe(true)
    expect(confirmsName('acme 游戏', 'Acme 游戏')).toBe(false)
  })
})
