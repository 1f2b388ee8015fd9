// The service calls of the stores page: the trading platforms, the tenant's stores, and session import.
import { z } from 'zod'
import { api, read, type Read } from '@/core/api'

const text = z.string().catch('')

const platform = z.object({
  code: z.string(),
  name: z.string(),
  iconUrl: text,
  enabled: z.boolean(),
  webUrl: text.optional().transform((v) => v ?? ''),
})
export type Platform = Read<typeof platform>
const platformList = z.object({ items: read.entries(platform) }).transform((answer) => answer.items)

const timeWindow = z.object({ start: z.string(), end: z.string() })
const band = z.object({
  min: z.union([z.string(), z.number()]).transform(String),
  max: z.union([z.string(), z.number()]).transform(String),
  ratio: z.number(),
  markup: z.union([z.string(), z.number()]).transform(String),
})
const distribution = z.object({
  listDelayMinutes: z.number(),
  intervalSeconds: z.number(),
  pushEnabled: z.boolean(),
  renovateEnabled: z.boolean(),
  renovateWindows: z.array(timeWindow),
  renovateAfterDays: z.number(),
  renovateDailyLimit: z.number(),
  renovateGameIds: z.array(z.union([z.string(), z.number()]).transform(String)),
  ratio: z.number(),
  markup: z.union([z.string(), z.number()]).transform(String),
  priceRanges: z.array(band),
})
export type Distribution = Read<typeof distribution>
export type PriceBand = Read<typeof band>
export type TimeWindow = Read<typeof timeWindow>

const store = z.object({
  id: z.string(),
  channelCode: z.string(),
  channelName: text,
  channelEnabled: z.boolean().catch(false),
  accountType: z.enum(['merchant', 'personal']).catch('merchant'),
  storeName: text,
  notes: text,
  enabled: z.boolean(),
  externalUserId: text,
  connectionStatus: text,
  loginAccountMasked: text,
  credentialBound: z.boolean().catch(false),
  sellerPhone: text,
  contactQq: text,
  contactWechat: text,
  subAccountId: text,
  distribution: distribution.optional().catch(undefined),
  updatedAt: text,
})
export type Store = Read<typeof store>
const storeList = z.object({ items: z.array(store) }).transform((answer) => answer.items)
const created = z.object({ id: z.string() }).passthrough()
const imported = z.object({
  externalUserId: text,
  id: z.string().optional(),
  storeName: text.optional(),
  channelName: text.optional(),
})
export type ImportAnswer = Read<typeof imported>

/** The settings the editor sends; credentials only when typed. */
export interface StoreSettings {
  channelCode: string
  accountType: 'merchant' | 'personal'
  storeName: string
  notes: string
  enabled?: boolean
  sellerPhone: string
  contactQq: string
  contactWechat: string
  subAccountId: string
  distribution: Distribution
  loginAccount?: string
  password?: string
}

export interface SessionImport {
  accountType: 'merchant' | 'personal'
  channelCode: string
  curl: string
  dryRun: boolean
  loginAccount: string
  storeName: string
}

export interface StoreQuery {
  keyword?: string
  channelCode?: string
}

const path = (id: string) => `/channel-accounts/${encodeURIComponent(id)}`

export const fetchPlatforms = () => api.get('/platforms', { read: platformList })
export const fetchStores = (query: StoreQuery = {}, options: { quiet?: boolean } = {}) =>
  api.get('/channel-accounts', {
    query: { ...query, page: 1, pageSize: 100 },
    read: storeList,
    ignoreToast: options.quiet,
  })
export const createStore = (body: StoreSettings) => api.post('/channel-accounts', body, { read: created })
export const updateStore = (id: string, body: Partial<StoreSettings>) => api.patch(path(id), body)
export const deleteStore = (id: string) => api.delete(path(id))
export const importSession = (body: SessionImport) =>
  api.post('/channel-accounts/session-import', body, { read: imported, timeout: 30_000 })

const syncStore = z.object({
  id: z.string(),
  channelCode: z.string(),
  channelName: text,
  storeName: text,
  notes: text,
  externalUserId: text,
  accountType: z.enum(['merchant', 'personal']).catch('merchant'),
  iconUrl: text,
  enabled: z.boolean().catch(false),
  channelEnabled: z.boolean().catch(false),
  connectionStatus: text,
  syncStatus: text,
})
export type SyncStore = Read<typeof syncStore>
const syncStoreList = z.object({ items: read.entries(syncStore) }).transform((answer) => answer.items)

export const fetchSyncStores = () => api.get('/account-sync/stores', { read: syncStoreList })
/** Failures are collected by the sync dialog into one message, so each start reports none itself. */
export const startStoreSync = (id: string) =>
  api.post(`/account-sync/stores/${encodeURIComponent(id)}/sync`, undefined, { ignoreToast: true })
