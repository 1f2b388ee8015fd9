// The permission test behind every page and button, one rule set per workspace.
import { isSignedIn, workspaceKind, type Identity } from './identity'

/** Keys granted by role names when an identity carries no permission list. */
export const LEGACY_ROLE_PRESETS: Readonly<Record<string, readonly string[]>> = {
  recovery: ['account.create', 'account.edit', 'account.batch', 'account.screenshots'],
  sales: ['account.listing-create', 'account.listing-review', 'account.listing-withdraw'],
  warehouse: ['account.mark-problem', 'account.restore', 'account.void'],
  credentials: ['account.credentials'],
}

const CATALOG_WRITE_KEYS = ['games.manage', 'game-servers.manage']
const ATTRIBUTE_PREFIXES = ['attributes.', 'attribute-groups.', 'attribute-options.']
const CATALOG_SEGMENTS = ['games', 'game-servers', 'platforms', 'attributes', 'attribute-groups', 'attribute-options']

const isAttributeKey = (key: string) => ATTRIBUTE_PREFIXES.some((prefix) => key.startsWith(prefix))

export function managesCatalog(key: string): boolean {
  return (
    CATALOG_WRITE_KEYS.includes(key) ||
    key === 'platform.catalog.manage' ||
    key === 'platform.attributes.manage' ||
    (isAttributeKey(key) && !key.endsWith('.view'))
  )
}

function tenantCan(identity: Identity, key: string): boolean {
  if (CATALOG_WRITE_KEYS.includes(key)) return false
  if (['games.view', 'game-servers.view', 'attributes.view'].includes(key) && tenantCan(identity, 'account.view')) {
    return true
  }
  if (identity.permissions) return identity.permissions.includes(key)
  if (identity.isAdmin) return true
  if (identity.roles.includes(key)) return true
  if ((key === 'account.view' || key === 'dashboard.view') && isSignedIn(identity)) return true
  return identity.roles.some((role) => LEGACY_ROLE_PRESETS[role]?.includes(key) ?? false)
}

function superAdminHolds(key: string): boolean {
  if (CATALOG_WRITE_KEYS.includes(key) || key.startsWith('platform.')) return true
  if (key === 'users.manage' || key === 'roles.manage') return true
  const segment = key.split('.', 1)[0]
  return CATALOG_SEGMENTS.includes(segment) && (key.endsWith('.view') || isAttributeKey(key))
}

function platformCan(identity: Identity, key: string): boolean {
  if (identity.catalogLocked === true && managesCatalog(key)) return false
  if (identity.isSuperAdmin) return superAdminHolds(key)
  const held = identity.permissions ?? []
  if (key.startsWith('platform.')) return held.includes(key)
  if (CATALOG_WRITE_KEYS.includes(key)) return held.includes('platform.catalog.manage')
  if (isAttributeKey(key)) {
    return held.includes(key.endsWith('.view') ? 'platform.attributes.view' : 'platform.attributes.manage')
  }
  if (key === 'games.view' || key === 'game-servers.view') {
    return held.includes('platform.catalog.view') || held.includes('platform.attributes.view')
  }
  if (key === 'platforms.view') return held.includes('platform.catalog.view')
  return false
}

export function can(identity: Identity, key: string): boolean {
  return workspaceKind(identity) === 'platform' ? platformCan(identity, key) : tenantCan(identity, key)
}

export interface OwnedRecord {
  createdBy?: string | null
}

export const DEFAULT_EDIT_KEY = 'account.edit'

/** Editing a record needs the key and either administrator rights or authorship of the record. */
export function canEdit(identity: Identity, record: OwnedRecord | null | undefined, key = DEFAULT_EDIT_KEY): boolean {
  if (!can(identity, key)) return false
  if (identity.isAdmin) return true
  return !!record && !!identity.actorId && record.createdBy === identity.actorId
}
