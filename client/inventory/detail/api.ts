// The account detail's service calls: the detail, the edit, the password reveal, screenshots, data sources, the
// public product and the account actions. Every answer is read by the zod reader named in its call.
import { z } from 'zod'
import { api, read, type Read } from '@/core/api'
import { gameAccount, type GameAccount } from '../api'

const text = z.string().catch('')
const optionalText = z.string().nullable().optional()

// The record is read by the inventory's one reader, so the list and the detail never disagree about it.
export { gameAccount, type GameAccount }

const screenshot = z.object({ id: z.string(), purpose: z.string(), listingId: text })
export type Screenshot = Read<typeof screenshot>

/** A store listing; the store distribution fills these in, the detail only lists them. */
const listing = z.object({ id: z.string(), channelName: text, syncStatus: text }).passthrough()
export type Listing = Read<typeof listing>

const accountDetail = z.object({
  account: gameAccount,
  listings: read.entries(listing),
  screenshots: read.entries(screenshot),
})
export type AccountDetail = Read<typeof accountDetail>

const screenshotImage = z.object({ mimeType: z.string(), data: z.string() })
export type ScreenshotImage = Read<typeof screenshotImage>

const fieldSource = z.object({
  field: z.string(),
  label: z.string(),
  value: text,
  source: z.string().nullable().catch(null),
  at: z.string().nullable().catch(null),
})
export type FieldSource = Read<typeof fieldSource>

const fieldChange = z.object({
  id: z.string(),
  field: z.string(),
  /** What people call the field; the service knows attribute labels. */
  label: text,
  before: text,
  after: text,
  source: text,
  reason: text,
  operator: text,
  createdAt: z.string(),
})
export type FieldChange = Read<typeof fieldChange>

const linkedListing = z.object({
  id: z.string(),
  storeName: text,
  externalCode: text,
  externalId: text,
  unlinkedAt: optionalText,
  withdrawnAt: optionalText,
  lastSyncedAt: optionalText,
})
export type LinkedListing = Read<typeof linkedListing>

const issueHistory = z.object({ note: text, operator: text, at: text })
const accountIssue = z.object({
  id: z.string(),
  type: text,
  status: text,
  fieldLabel: text,
  channelName: text,
  localValue: text,
  sourceValue: text,
  history: read.entries(issueHistory),
})
export type AccountIssue = Read<typeof accountIssue>

const dataSources = z.object({
  entry: z.object({
    source: text,
    channelName: text,
    productCode: text,
    productId: text,
    syncedAt: optionalText,
    createdBy: text,
    createdAt: text,
  }),
  fields: read.entries(fieldSource),
  listings: read.entries(linkedListing),
  changes: read.entries(fieldChange),
  issues: read.entries(accountIssue),
})
export type DataSources = Read<typeof dataSources>

const publicValue = z.union([z.string(), z.number(), z.boolean(), z.array(z.string())]).nullable()
const publicProduct = z.object({
  productTitle: text,
  productDescription: text,
  attributes: read.entries(z.object({ label: z.string(), displayValue: publicValue, unit: text })),
  screenshots: read.entries(z.object({ id: z.string(), purpose: z.string() })),
})
export type PublicProduct = Read<typeof publicProduct>
export type PublicAttribute = PublicProduct['attributes'][number]

const revealed = z.object({ password: z.string() })

/** The actions of the action dialog that stand on records the service keeps today. */
export type AccountActionKey =
  'mark-problem' | 'restore' | 'void' | 'void-restore' | 'recovery-complete' | 'recovery-return'

const segment = encodeURIComponent
const base = (id: string) => `/game-accounts/${segment(id)}`

export const fetchAccountDetail = (id: string) => api.get(base(id), { read: accountDetail })

/**
 * The account body the entry form collects, with the `version` the edit started from. quiet: the entry dialog
 * setting a new account's image attributes counts a failure with its images.
 */
export const saveAccount = (
  id: string,
  body: Record<string, unknown>,
  idempotencyKey: string,
  options: { quiet?: boolean } = {},
) => api.encryptedPatch(base(id), body, { read: gameAccount, idempotencyKey, ignoreToast: options.quiet })

export const revealPassword = (id: string) =>
  api.post(`${base(id)}/credentials/reveal`, {}, { read: revealed }).then((answer) => answer.password)

/** Images show their own failure (a broken tile), so no toast. */
export const fetchScreenshot = (accountId: string, screenshotId: string) =>
  api.get(`${base(accountId)}/screenshots/${segment(screenshotId)}`, { read: screenshotImage, ignoreToast: true })

export const deleteScreenshot = (accountId: string, screenshotId: string) =>
  api.delete(`${base(accountId)}/screenshots/${segment(screenshotId)}`)

export const orderScreenshots = (accountId: string, ids: string[]) =>
  api.post(`${base(accountId)}/screenshots/order`, { ids })

export const fetchDataSources = (id: string) => api.get(`${base(id)}/data-sources`, { read: dataSources })

export const fetchPublicProduct = (id: string) => api.get(`${base(id)}/public-product`, { read: publicProduct })

export const runAccountAction = (id: string, action: AccountActionKey, body: Record<string, unknown>) =>
  api.post(`${base(id)}/actions/${action}`, body, { read: gameAccount })
