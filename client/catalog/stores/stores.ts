// What the stores page shows of a store and how it groups them: names, login state, the price box, and the new rows
// of the editor's lists.
import type { Tone } from '@/core/ui'
import type { Platform, PriceBand, Store, TimeWindow } from './api'

/** The platforms on which stores can be opened, with the identities each offers. */
export const STORE_PLATFORMS: Readonly<Record<string, { personal: boolean; accountPlaceholder: string }>> = {
  pangxie: { personal: true, accountPlaceholder: '螃蟹登录账号' },
  panzhi: { personal: false, accountPlaceholder: '盼之登录手机号' },
}

export const offersPersonal = (code: string) => STORE_PLATFORMS[code]?.personal ?? false

/** Enabled platforms that can hold stores, in the platform list's order. */
export function storePlatforms(platforms: readonly Platform[]): Platform[] {
  return platforms.filter((p) => p.enabled && STORE_PLATFORMS[p.code])
}

export interface StoreGroup {
  key: string
  name: string
  iconUrl?: string
  /** Whether the group is a platform of the list (it has an icon then). */
  known: boolean
  stores: Store[]
}

/**
 * The enabled platforms in their order first, then a group per other platform code (named after the stores'
 * platform name, in order of first appearance); empty groups are left out.
 */
export function groupStores(platforms: readonly Platform[], stores: readonly Store[]): StoreGroup[] {
  const enabled = platforms.filter((p) => p.enabled)
  const groups: StoreGroup[] = enabled.map((p) => ({
    key: p.code,
    name: p.name,
    iconUrl: p.iconUrl,
    known: true,
    stores: [],
  }))
  const byCode = new Map(groups.map((g) => [g.key, g]))
  for (const store of stores) {
    let group = byCode.get(store.channelCode)
    if (!group) {
      group = { key: store.channelCode, name: store.channelName || store.channelCode, known: false, stores: [] }
      byCode.set(store.channelCode, group)
      groups.push(group)
    }
    group.stores.push(store)
  }
  return groups.filter((g) => g.stores.length > 0)
}

/** The card title and the login guide's name: store name, else notes, else the platform's name. */
export const storeTitle = (store: Pick<Store, 'storeName' | 'notes' | 'channelName'>) =>
  store.storeName || store.notes || store.channelName

/** The name in the enable, disable and delete messages: notes, else the platform's name. */
export const storeMessageName = (store: Pick<Store, 'notes' | 'channelName'>) => store.notes || store.channelName

export const isStopped = (store: Pick<Store, 'enabled' | 'channelEnabled'>) => !store.enabled || !store.channelEnabled

export interface LoginStateView {
  label: string
  tone: Tone
}

const LOGIN_STATES: Record<string, LoginStateView> = {
  unverified: { label: '未登录', tone: 'yellow' },
  connecting: { label: '登录中', tone: 'purple' },
  verified: { label: '已登录', tone: 'green' },
  expired: { label: '登录已失效', tone: 'pink' },
}

/** The card's state line: "已停用" for a stopped store whatever its login, with the platform's state after it. */
export function loginState(store: Pick<Store, 'enabled' | 'channelEnabled' | 'connectionStatus'>): LoginStateView {
  const suffix = store.channelEnabled ? '' : ' · 平台已停用'
  if (isStopped(store)) return { label: '已停用' + suffix, tone: 'grey' }
  return LOGIN_STATES[store.connectionStatus] ?? LOGIN_STATES.unverified
}

/** "去登录" is offered to a running store that is not logged in. */
export function offersLogin(store: Pick<Store, 'enabled' | 'channelEnabled' | 'connectionStatus'>): boolean {
  if (isStopped(store)) return false
  return store.connectionStatus !== 'verified' && store.connectionStatus !== 'connecting'
}

/** The markup after the ratio: nothing for zero or a non-number, else the text with "+" before positive values. */
export function markupText(markup: string | number | undefined): string {
  const value = Number(markup)
  if (markup === undefined || markup === '' || !Number.isFinite(value) || value === 0) return ''
  const text = String(markup)
  return value > 0 && !text.startsWith('+') ? `+${text}` : text
}

export function priceBox(store: Pick<Store, 'distribution'>): string[] {
  const d = store.distribution
  if (!d) return ['未设置分发']
  const lines = [`报价 ×${d.ratio}%${markupText(d.markup) ? ' ' + markupText(d.markup) : ''}`]
  if (d.renovateEnabled) lines.push(`每 ${d.renovateAfterDays} 天翻新`)
  return lines
}

export function updatedText(updatedAt: string): string {
  const time = new Date(updatedAt)
  if (Number.isNaN(time.getTime())) return '更新于 —'
  return '更新于 ' + time.toLocaleString('zh-CN', { hour12: false })
}

/** A new renovation window: from the last window's end when that is before 23:00, else from 00:00; until 23:00. */
export function nextWindow(windows: readonly TimeWindow[]): TimeWindow {
  const last = windows[windows.length - 1]
  return { start: last && last.end < '23:00' ? last.end : '00:00', end: '23:00' }
}

/** A new price band: from the last band's upper bound (or 0), open above, ratio 100, no markup. */
export function nextBand(bands: readonly PriceBand[]): PriceBand {
  const last = bands[bands.length - 1]
  return { min: last && last.max !== '' ? last.max : '0', max: '', ratio: 100, markup: '0' }
}

export const MAX_WINDOWS = 5
export const MAX_BANDS = 10

/** How often the login guide reads the stores while it waits for the login. */
export const LOGIN_POLL_MS = 3000
