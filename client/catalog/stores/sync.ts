// The store sync dialog's rules: which badge a store shows and whether it can be ticked, the platform groups,
// and the texts of a failed start.
import type { SyncStore } from './api'

export type BadgeTone = 'ok' | 'warn' | 'danger' | 'muted'
export interface SyncBadge {
  label: string
  tone: BadgeTone
}

/** The first that applies: stopped, login expired, logging in, syncing, not logged in, else logged in. */
export function syncBadge(store: SyncStore): SyncBadge {
  if (!store.enabled || !store.channelEnabled) return { label: '已停用', tone: 'muted' }
  if (store.connectionStatus === 'expired') return { label: '登录已失效', tone: 'danger' }
  if (store.connectionStatus === 'connecting') return { label: '登录中', tone: 'warn' }
  if (store.connectionStatus !== 'verified') return { label: '未登录', tone: 'warn' }
  if (store.syncStatus === '排队' || store.syncStatus === '执行中') return { label: '同步中', tone: 'warn' }
  return { label: '已登录', tone: 'ok' }
}

export const canSync = (store: SyncStore) => syncBadge(store).label === '已登录'

export interface SyncGroup {
  code: string
  name: string
  stores: SyncStore[]
}

/** Groups by platform in order of first appearance. */
export function groupSyncStores(stores: readonly SyncStore[]): SyncGroup[] {
  const groups: SyncGroup[] = []
  for (const store of stores) {
    let group = groups.find((g) => g.code === store.channelCode)
    if (!group) {
      group = { code: store.channelCode, name: store.channelName || store.channelCode, stores: [] }
      groups.push(group)
    }
    group.stores.push(store)
  }
  return groups
}

export const syncStoreName = (store: SyncStore) => store.storeName || store.notes || store.channelName

/** "{platform} · {store}：{message}", the store part being its name or notes. */
export function failureLine(store: SyncStore, message: string | undefined): string {
  const name = store.storeName || store.notes
  const head = name ? `${store.channelName} · ${name}` : store.channelName
  return `${head}：${message || '发起失败'}`
}
