import { describe, expect, it } from 'vitest'
import type { Identity } from './identity'
import { can, canEdit } from './permissions'

const tenant = (extra: Partial<Identity> = {}): Identity => ({
  username: 'clerk',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  ...extra,
})
const platform = (extra: Partial<Identity> = {}): Identity => ({
  username: 'operator',
  isAdmin: false,
  roles: [],
  workspace: 'platform',
  ...extra,
})

describe('the permission test in the tenant workspace', () => {
  it.each<[string, Identity, string, boolean]>([
    ['games.manage is never held, not even by an administrator', tenant({ isAdmin: true }), 'games.manage', false],
    [
      'game-servers.manage is never held',
      tenant({ permissions: ['game-servers.manage'] }),
      'game-servers.manage',
      false,
    ],
    ['games.view comes with account.view', tenant({ permissions: ['account.view'] }), 'games.view', true],
    ['game-servers.view comes with account.view', tenant({ permissions: ['account.view'] }), 'game-servers.view', true],
    ['attributes.view comes with account.view', tenant({ permissions: ['account.view'] }), 'attributes.view', true],
    ['games.view without account.view', tenant({ permissions: ['dashboard.view'] }), 'games.view', false],
    ['a permission list is authoritative: listed', tenant({ permissions: ['account.edit'] }), 'account.edit', true],
    [
      'a permission list is authoritative: not listed',
      tenant({ permissions: ['account.edit'] }),
      'account.void',
      false,
    ],
    [
      'an empty list holds nothing, not even account.view',
      tenant({ permissions: [], roles: ['sales'] }),
      'account.view',
      false,
    ],
    [
      'an empty list beats the legacy presets',
      tenant({ permissions: [], roles: ['sales'] }),
      'account.listing-create',
      false,
    ],
    ['an empty list beats administrator rights', tenant({ permissions: [], isAdmin: true }), 'account.view', false],
    ['without a list an administrator holds everything', tenant({ isAdmin: true }), 'statistics.view', true],
    ['a key named as a role is held', tenant({ roles: ['statistics.view'] }), 'statistics.view', true],
    ['account.view for every signed-in user', tenant(), 'account.view', true],
    ['dashboard.view for every signed-in user', tenant(), 'dashboard.view', true],
    ['nothing for nobody', tenant({ username: '' }), 'account.view', false],
    ['sales grants account.listing-create', tenant({ roles: ['sales'] }), 'account.listing-create', true],
    ['sales does not grant account.void', tenant({ roles: ['sales'] }), 'account.void', false],
    ['recovery grants account.screenshots', tenant({ roles: ['recovery'] }), 'account.screenshots', true],
    ['warehouse grants account.restore', tenant({ roles: ['warehouse'] }), 'account.restore', true],
    ['credentials grants account.credentials', tenant({ roles: ['credentials'] }), 'account.credentials', true],
    ['an unknown role grants nothing else', tenant({ roles: ['intern'] }), 'account.edit', false],
    ['a tenant identity without workspace and not super admin', tenant({ workspace: undefined }), 'account.view', true],
  ])('%s', (_name, identity, key, held) => {
    expect(can(identity, key)).toBe(held)
  })
})

describe('the permission test in the platform workspace', () => {
  const superAdmin = platform({ isSuperAdmin: true })
  it.each<[string, Identity, string, boolean]>([
    ['super admin: games.manage', superAdmin, 'games.manage', true],
    ['super admin: game-servers.manage', superAdmin, 'game-servers.manage', true],
    ['super admin: any platform key', superAdmin, 'platform.tenants.delete', true],
    ['super admin: users.manage', superAdmin, 'users.manage', true],
    ['super admin: roles.manage', superAdmin, 'roles.manage', true],
    ['super admin: games.view', superAdmin, 'games.view', true],
    ['super admin: platforms.view', superAdmin, 'platforms.view', true],
    ['super admin: attribute-options.delete', superAdmin, 'attribute-options.delete', true],
    ['super admin: games.edit is neither view nor attribute', superAdmin, 'games.edit', false],
    ['super admin: not account.view', superAdmin, 'account.view', false],
    ['super admin: not dashboard.view', superAdmin, 'dashboard.view', false],
    [
      'super admin without workspace is in the platform',
      platform({ workspace: undefined, isSuperAdmin: true }),
      'users.manage',
      true,
    ],
    [
      'catalogLocked super admin: no games.manage',
      platform({ isSuperAdmin: true, catalogLocked: true }),
      'games.manage',
      false,
    ],
    [
      'catalogLocked: no platform.catalog.manage',
      platform({ isSuperAdmin: true, catalogLocked: true }),
      'platform.catalog.manage',
      false,
    ],
    [
      'catalogLocked: no attributes.edit',
      platform({ isSuperAdmin: true, catalogLocked: true }),
      'attributes.edit',
      false,
    ],
    [
      'catalogLocked: attributes.view stays',
      platform({ isSuperAdmin: true, catalogLocked: true }),
      'attributes.view',
      true,
    ],
    [
      'catalogLocked: other platform keys stay',
      platform({ isSuperAdmin: true, catalogLocked: true }),
      'platform.tenants.view',
      true,
    ],
    [
      'catalogLocked other than true does not lock',
      platform({ isSuperAdmin: true, catalogLocked: 'yes' }),
      'games.manage',
      true,
    ],
    [
      'user: a listed platform key',
      platform({ permissions: ['platform.tenants.view'] }),
      'platform.tenants.view',
      true,
    ],
    [
      'user: an unlisted platform key',
      platform({ permissions: ['platform.tenants.view'] }),
      'platform.tenants.manage',
      false,
    ],
    [
      'user: games.manage needs platform.catalog.manage',
      platform({ permissions: ['platform.catalog.manage'] }),
      'games.manage',
      true,
    ],
    ['user: games.manage without it', platform({ permissions: ['platform.catalog.view'] }), 'games.manage', false],
    ['user: game-servers.manage', platform({ permissions: ['platform.catalog.manage'] }), 'game-servers.manage', true],
    [
      'user: attributes.view needs platform.attributes.view',
      platform({ permissions: ['platform.attributes.view'] }),
      'attribute-groups.view',
      true,
    ],
    [
      'user: attributes.edit needs platform.attributes.manage',
      platform({ permissions: ['platform.attributes.view'] }),
      'attributes.edit',
      false,
    ],
    [
      'user: attribute-options.create with manage',
      platform({ permissions: ['platform.attributes.manage'] }),
      'attribute-options.create',
      true,
    ],
    ['user: games.view with catalog.view', platform({ permissions: ['platform.catalog.view'] }), 'games.view', true],
    [
      'user: game-servers.view with attributes.view',
      platform({ permissions: ['platform.attributes.view'] }),
      'game-servers.view',
      true,
    ],
    [
      'user: platforms.view needs catalog.view',
      platform({ permissions: ['platform.catalog.view'] }),
      'platforms.view',
      true,
    ],
    [
      'user: platforms.view not with attributes.view',
      platform({ permissions: ['platform.attributes.view'] }),
      'platforms.view',
      false,
    ],
    ['user: any other key', platform({ permissions: ['users.manage'] }), 'users.manage', false],
    ['user: administrator rights do not count', platform({ isAdmin: true }), 'account.view', false],
    ['user without permissions', platform(), 'platform.tenants.view', false],
    [
      'catalogLocked user: no games.manage',
      platform({ permissions: ['platform.catalog.manage'], catalogLocked: true }),
      'games.manage',
      false,
    ],
  ])('%s', (_name, identity, key, held) => {
    expect(can(identity, key)).toBe(held)
  })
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
