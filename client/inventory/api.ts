// The inventory's service calls: the account list with its figures, the inline note, batch edits and the export.
// Every answer is read by the zod reader named in its call; the types come from the readers.
import { z } from 'zod'
import { api, read, type Query, type Read } from '@/core/api'

const text = z.string().catch('')
const amount = z.string().nullable().catch(null)
const time = z.string().nullable().catch(null)
const ids = z.array(z.string()).catch([])

const channelState = z.object({
  channelId: text,
  channelName: text,
  state: text,
  reason: text.optional(),
  listingPrice: amount.optional(),
  platformPrice: amount.optional(),
})
export type ChannelState = Read<typeof channelState>

const settlement = z.object({
  id: text,
  amount: text,
  by: text,
  byName: text,
  at: text,
  notes: text,
})
export type Settlement = Read<typeof settlement>

export const gameAccount = z.object({
  id: z.string(),
  version: z.number(),
  number: z.string(),
  gameId: text,
  gameName: text,
  accountType: text,
  accountTypeName: text,
  serverId: text,
  serverName: text,
  loginAccount: text,
  hasPassword: z.boolean().catch(false),
  uid: text,
  realNameStatus: text,
  boundPhone: text,
  sellerPhone: text,
  rebindAt: time,
  rebindCooldownDays: z.number().catch(0),
  rebindCooldownUntil: time,
  status: text,
  accountStatus: text,
  problemReason: text,
  voidReason: text,
  voidSource: z.string().optional(),
  mergedInto: z.string().optional(),
  /** Absent for users without account.cost; null when unknown. */
  costPrice: amount.optional(),
  sellingPrice: amount,
  negotiable: z.boolean().catch(true),
  recoveryEmployeeId: text,
  recoveryChannelId: text,
  recoveryPaidAt: time,
  recoveryStatus: z.string().optional(),
  recoverySettleStatus: z.string().optional(),
  recoveryOrder: z
    .object({
      payableAmount: amount,
      paidAmount: amount,
      unsettledAmount: amount,
      settlements: read.entries(settlement),
    })
    .optional(),
  distributionTagId: text,
  tagIds: ids,
  productTitle: text,
  productDescription: text,
  notes: text,
  gameAttributes: z.record(z.unknown()).catch({}),
  coverScreenshotId: text,
  acquiredAt: time,
  stockedAt: time,
  listedAt: time,
  createdAt: text,
  updatedAt: text,
  createdBy: text,
  dataSource: text,
  syncSource: z.string().optional(),
  organizeTypes: ids,
  saleListingId: z.string().optional(),
  sale: z
    .object({
      salePrice: amount,
      orderNo: text,
      channelName: text,
      refundedAmount: amount,
      profit: amount.optional(),
    })
    .optional(),
  afterSaleOrder: z.object({ id: z.string() }).passthrough().optional(),
  channelStates: read.entries(channelState),
  listingChannelIds: ids,
  pendingDelistChannelIds: ids,
  scheduledListing: z.object({ at: z.string(), stores: z.array(z.string()).catch([]) }).optional(),
})
export type GameAccount = Read<typeof gameAccount>

const statusCount = z.object({ status: z.string(), count: z.number() })
const onlineCount = z.object({ channelId: z.string(), channelName: text, count: z.number() })

export const accountStats = z.object({
  avgStockDays: z.number().nullable().catch(null),
  expectedProfit: z.string().optional(),
  profitCovered: z.number().catch(0),
  statuses: read.entries(statusCount),
  online: read.entries(onlineCount),
})
export type AccountStats = Read<typeof accountStats>

const accountPage = z
  .object({
    items: z.array(gameAccount),
    total: z.number({ message: '服务端分页接口必须返回有效 total' }).finite().nonnegative(),
    totalCost: z.string().optional(),
    totalSellingPrice: z.string().catch('0.00'),
    stats: accountStats,
  })
  .passthrough()
export type AccountPage = Read<typeof accountPage>

export const fetchAccounts = (query: Query) => api.get('/game-accounts', { query, read: accountPage })

/** The inline note: the one-member account body, sent encrypted like every account write. */
export const saveNotes = (id: string, notes: string) =>
  api.encryptedPatch(`/game-accounts/${encodeURIComponent(id)}`, { notes }, { read: gameAccount })

export interface PriceChange {
  mode: 'set' | 'add' | 'percent'
  value: string
}
export type BatchBody =
  | { items: { id: string; version: number }[]; priceChange: PriceChange }
  | { distributionTagIds: string[]; priceChange: PriceChange }
  | { items: { id: string; version: number }[]; tagIds: string[]; tagMode: 'add' | 'remove' | 'set' }
  | { items: { id: string; version: number }[]; distributionTagId: string }

const batchResult = z.object({
  items: z.array(z.object({ id: z.string(), success: z.boolean(), reason: text, number: text })),
})
export type BatchResult = Read<typeof batchResult>

export const batchEdit = (body: BatchBody) => api.patch('/game-accounts/batch', body, { read: batchResult })

const exportFile = z.object({ fileName: z.string(), mimeType: z.string(), data: z.string() })
export type ExportFile = Read<typeof exportFile>

/** Every account the filters select, as a workbook; larger inventories take longer than a list page. */
export const exportAccounts = (query: Query) =>
  api.get('/game-accounts/export', { query, read: exportFile, timeout: 120_000 })
