// The account page's tabs and the filter query they decide: the status vocabulary and its encoding, links that
// carry filters (adopted into the stored filters of the tab they belong to), the per-tab normalisation and the
// stored filters in local storage.
export type TabKey = 'recovery' | 'manage'

/** The status filter's vocabulary in canonical order: the five flow statuses, then the two account statuses. */
export const STATUS_VOCABULARY = ['待上架', '已上架', '出售中', '已售出', '售后中', '问题号', '作废号'] as const
export type StatusValue = (typeof STATUS_VOCABULARY)[number]
export const ACCOUNT_STATUSES = ['正常', '问题号', '作废号'] as const
export const REAL_NAME_STATUSES = ['可二次', '不可二次', '包人脸'] as const
export const RECOVERY_STATUSES = ['回收中', '已完成', '已退还'] as const
export const SETTLE_STATUSES = ['待结算', '部分结算', '已结算', '超额结算'] as const

export interface TabDefinition {
  key: TabKey
  label: string
  permission?: string
  defaultSort?: string
  statuses: readonly StatusValue[]
}

// The sales and after-sale tabs join these when sales and after-sale orders exist.
export const TABS: readonly TabDefinition[] = [
  {
    key: 'recovery',
    label: '回收管理',
    permission: 'account.recovery-view',
    defaultSort: 'acquiredAt',
    statuses: STATUS_VOCABULARY,
  },
  { key: 'manage', label: '库存管理', statuses: ['待上架', '已上架'] },
]
export const DEFAULT_TAB: TabKey = 'manage'

export function tabOf(key: string | undefined): TabDefinition | undefined {
  return TABS.find((tab) => tab.key === key)
}

export type Filters = Record<string, string>

const isStatus = (value: string): value is StatusValue => (STATUS_VOCABULARY as readonly string[]).includes(value)

/** All seven → "all", none → "none", otherwise the chosen ones comma-joined in canonical order. */
export function encodeStatuses(chosen: readonly string[]): string {
  const known = STATUS_VOCABULARY.filter((status) => chosen.includes(status))
  if (known.length === STATUS_VOCABULARY.length) return 'all'
  if (known.length === 0) return 'none'
  return known.join(',')
}

/** "all" → all seven, "none" → none, a list keeps the known statuses, absent → 待上架, 已上架, 出售中. */
export function decodeStatuses(value: string | undefined): StatusValue[] {
  if (value === undefined || value === '') return ['待上架', '已上架', '出售中']
  if (value === 'all') return [...STATUS_VOCABULARY]
  if (value === 'none') return []
  const parts = value.split(',').map((part) => part.trim())
  return STATUS_VOCABULARY.filter((status) => parts.includes(status))
}

/** The keys a link may carry into the page (besides tab and accountId). */
export const URL_ADOPTABLE_KEYS: readonly string[] = [
  'q',
  'realNameStatus',
  'rebindCooldown',
  'minPrice',
  'maxPrice',
  'createdBy',
  'createdFrom',
  'createdTo',
  'reviewResult',
  'sortBy',
  'sortOrder',
  'status',
  'statuses',
  'accountStatus',
  'vendor',
  'gameId',
  'accountType',
  'serverId',
  'recoveryEmployeeId',
  'recoveryChannelId',
  'listingChannelId',
  'channelState',
  'codeChannel',
  'codes',
  'tagId',
  'distributionTagId',
]
const ATTRIBUTE_KEY = /^(attribute|attributeMin|attributeMax)\.[A-Za-z0-9_-]+$/

/** The adoptable filter keys of a URL query with non-empty string values. */
export function adoptableFilters(query: Record<string, unknown>): Filters {
  const out: Filters = {}
  for (const [key, value] of Object.entries(query)) {
    if (typeof value !== 'string' || value.trim() === '') continue
    if (URL_ADOPTABLE_KEYS.includes(key) || ATTRIBUTE_KEY.test(key)) out[key] = value
  }
  return out
}

/** The statuses the filters name: `statuses` decoded, else the single `status`, else none. */
function namedStatuses(filters: Filters): string[] {
  if (filters.statuses !== undefined) return decodeStatuses(filters.statuses)
  if (filters.status !== undefined) return [filters.status]
  return []
}

/**
 * The tab a visit lands on: the query's tab when known; without one, from the adopted filters (问题号 →
 * recovery; else the first of manage, recovery whose statuses hold every named status; recovery when neither);
 * manage otherwise.
 */
export function resolveTab(queryTab: unknown, adopted: Filters): TabKey {
  if (typeof queryTab === 'string' && tabOf(queryTab)) return queryTab as TabKey
  if (typeof queryTab === 'string' && queryTab !== '') return DEFAULT_TAB
  if (Object.keys(adopted).length === 0) return DEFAULT_TAB
  if (adopted.accountStatus === '问题号') return 'recovery'
  const statuses = namedStatuses(adopted)
  if (statuses.length === 0) return DEFAULT_TAB
  for (const key of ['manage', 'recovery'] as const) {
    const tab = tabOf(key) as TabDefinition
    if (statuses.every((status) => (tab.statuses as readonly string[]).includes(status))) return key
  }
  return 'recovery'
}

/** A tab the user may see: the asked one, else manage, else the first visible one. */
export function visibleTab(tab: TabKey, can: (key: string) => boolean): TabKey | undefined {
  const allowed = (t: TabDefinition) => !t.permission || can(t.permission)
  const asked = tabOf(tab)
  if (asked && allowed(asked)) return tab
  const manage = tabOf('manage')
  if (manage && allowed(manage)) return 'manage'
  return TABS.find(allowed)?.key
}

/** The stored filters as the tab queries them. */
export function normalizeFilters(tabKey: TabKey, stored: Filters): Filters {
  const tab = tabOf(tabKey) as TabDefinition
  const out: Filters = { ...stored }
  delete out.afterSale
  delete out.recoverySettleStatus
  delete out.view
  if (tabKey === 'recovery') {
    if (stored.recoverySettleStatus) out.recoverySettleStatus = stored.recoverySettleStatus
    out.view = 'recovery'
  }
  if (!out.sortBy && tab.defaultSort) out.sortBy = tab.defaultSort
  if (tab.statuses.length === 0) {
    delete out.status
    delete out.statuses
    return out
  }
  if (
    out.statuses === undefined &&
    out.status !== undefined &&
    (tab.statuses as readonly string[]).includes(out.status)
  )
    return out
  delete out.status
  const kept = decodeStatuses(stored.statuses).filter((status) => (tab.statuses as readonly string[]).includes(status))
  out.statuses = encodeStatuses(kept.length > 0 ? kept : [...tab.statuses])
  return out
}

/** The statuses a normalized query selects, for the status row. */
export function selectedStatuses(filters: Filters): StatusValue[] {
  if (filters.statuses !== undefined) return decodeStatuses(filters.statuses)
  if (filters.status !== undefined && isStatus(filters.status)) return [filters.status]
  return decodeStatuses(undefined)
}

export interface FilterOwner {
  workspaceKind?: string
  tenantId?: string
  userId?: string
  actorId?: string
  username?: string
}

/** "account-filters:{workspace}:{tenant}:{user}", with ":{tab}" for tabs other than manage. */
export function filtersStorageKey(owner: FilterOwner, tab: TabKey): string {
  const user = owner.userId || owner.actorId || owner.username || ''
  const base = `account-filters:${owner.workspaceKind || 'tenant'}:${owner.tenantId ?? ''}:${user}`
  return tab === 'manage' ? base : `${base}:${tab}`
}

/** The stored filters: an object of non-empty strings; anything unreadable counts as empty. */
export function readStoredFilters(storage: Pick<Storage, 'getItem'>, key: string): Filters {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(key) ?? '{}')
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {}
    const out: Filters = {}
    for (const [k, v] of Object.entries(parsed as Record<string, unknown>))
      if (typeof v === 'string' && v !== '') out[k] = v
    return out
  } catch {
    return {}
  }
}

export function writeStoredFilters(storage: Pick<Storage, 'setItem'>, key: string, filters: Filters): void {
  const clean: Filters = {}
  for (const [k, v] of Object.entries(filters)) if (v !== '') clean[k] = v
  storage.setItem(key, JSON.stringify(clean))
}

// ---- the filter controller's state and the stored filters --------------------------------------------------------

export const ATTRIBUTE_GROUPS = ['attribute', 'attributeMin', 'attributeMax'] as const
export type ControllerState = Record<string, unknown> & {
  attribute: Record<string, unknown>
  attributeMin: Record<string, unknown>
  attributeMax: Record<string, unknown>
}

/** The stored filters with the attribute keys grouped into nested objects and without `status`. */
export function controllerStateOf(filters: Filters): ControllerState {
  const state: ControllerState = { attribute: {}, attributeMin: {}, attributeMax: {} }
  for (const [key, value] of Object.entries(filters)) {
    if (key === 'status') continue
    const dot = key.indexOf('.')
    const group = dot > 0 ? key.slice(0, dot) : ''
    if ((ATTRIBUTE_GROUPS as readonly string[]).includes(group)) {
      ;(state[group as (typeof ATTRIBUTE_GROUPS)[number]] as Record<string, unknown>)[key.slice(dot + 1)] = value
    } else {
      state[key] = value
    }
  }
  return state
}

const isEmpty = (value: unknown) =>
  value === undefined || value === null || value === '' || (Array.isArray(value) && value.length === 0)

/**
 * New stored filters from a search of the controller: the cleaned values plus the current `status`. When the game
 * changed, the account type, server and every attribute filter carried over from the old game are dropped.
 */
export function filtersFromController(values: Record<string, unknown>, previous: Filters): Filters {
  const out: Filters = {}
  const gameChanged = (values.gameId ?? '') !== (previous.gameId ?? '')
  for (const [key, value] of Object.entries(values)) {
    if ((ATTRIBUTE_GROUPS as readonly string[]).includes(key)) {
      if (gameChanged || !value || typeof value !== 'object') continue
      for (const [id, entry] of Object.entries(value as Record<string, unknown>))
        if (!isEmpty(entry)) out[`${key}.${id}`] = String(entry)
      continue
    }
    if (isEmpty(value) || typeof value === 'object') continue
    out[key] = String(value)
  }
  if (gameChanged) {
    if (out.accountType === previous.accountType) delete out.accountType
    if (out.serverId === previous.serverId) delete out.serverId
  }
  if (previous.status !== undefined && out.statuses === undefined) out.status = previous.status
  return out
}
