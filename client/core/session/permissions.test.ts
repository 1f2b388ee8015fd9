import { describe, expect, it } from 'vitest'
import type { Identity } from './identity'
import { can, canEdit } from './permissions'
import sharedCases from '../../../service/tests/fixtures/permission-cases.json'

const tenant = (extra: Partial<Identity> = {}): Identity => ({
  username: 'clerk',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  ...extra,
})

// The permission test holds to the same case table as the service's (service/tests/fixtures/permission-cases.json),
// so a page never shows what the service refuses, or hides what it allows.
describe('the permission test, on the table shared with the service', () => {
  const cases = sharedCases as { name: string; identity: Record<string, unknown>; key: string; held: boolean }[]
  it('has cases for both workspaces', () => {
    expect(cases.some((c) => c.identity.workspace === 'tenant')).toBe(true)
    expect(cases.some((c) => c.identity.workspace === 'platform')).toBe(true)
  })
  it.each(cases.map((c) => [c.name, c.identity as unknown as Identity, c.key, c.held] as const))(
    '%s',
    (_name, identity, key, held) => {
      expect(can(identity, key)).toBe(held)
    },
  )
})

describe('canEdit', () => {
  it.each<[string, Identity, { createdBy?: string } | null, string | undefined, boolean]>([
    [
      'the author with account.edit',
      tenant({ actorId: 'e1', permissions: ['account.edit'] }),
      { createdBy: 'e1' },
      undefined,
      true,
    ],
    ['someone else', tenant({ actorId: 'e1', permissions: ['account.edit'] }), { createdBy: 'e2' }, undefined, false],
    ['an administrator on any record', tenant({ isAdmin: true }), { createdBy: 'e2' }, undefined, true],
    ['the author without the key', tenant({ actorId: 'e1', permissions: [] }), { createdBy: 'e1' }, undefined, false],
    [
      'another key',
      tenant({ actorId: 'e1', permissions: ['account.price'] }),
      { createdBy: 'e1' },
      'account.price',
      true,
    ],
    ['no actor never matches a record without author', tenant({ permissions: ['account.edit'] }), {}, undefined, false],
    ['no record', tenant({ actorId: 'e1', permissions: ['account.edit'] }), null, undefined, false],
  ])('%s', (_name, identity, record, key, allowed) => {
    expect(canEdit(identity, record, key)).toBe(allowed)
  })
})
