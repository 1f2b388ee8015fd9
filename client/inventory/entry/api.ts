// The service calls of account entry: creating an account (encrypted, under the pending entry's idempotency key),
// the intake check, a screenshot upload and the earlier account copied from. Every answer is read by its reader.
import { z } from 'zod'
import { api, type Read } from '@/core/api'
import type { AccountBody, StoredAccount } from './fields'

const segment = encodeURIComponent

const created = z.object({ id: z.string(), number: z.string().catch(''), cycle: z.number().catch(1) })
export type CreatedAccount = Read<typeof created>

/** Saves one pending entry; the same key with the same body answers the first account again. */
export const createAccount = (body: AccountBody, idempotencyKey: string) =>
  api.encryptedPost('/game-accounts', body, { idempotencyKey, read: created })

const intakeCheck = z.object({
  active: z.object({ number: z.string(), status: z.string() }).optional().catch(undefined),
  history: z
    .array(
      z.object({ id: z.string(), number: z.string(), status: z.string(), accountStatus: z.string().catch('正常') }),
    )
    .catch([]),
})
export type IntakeCheck = Read<typeof intakeCheck>

/** Quiet: a failed check shows nothing. */
export const checkIntake = (gameId: string, loginAccount: string) =>
  api.get('/game-accounts/intake-check', { query: { gameId, loginAccount }, read: intakeCheck, ignoreToast: true })

export interface ScreenshotUpload {
  /** Base64 without the data-URL prefix. */
  data: string
  mimeType: string
  purpose: string
}
const uploaded = z.object({ id: z.string() })
/** quiet: the entry dialog counts failed uploads and tells them once. */
export const uploadScreenshot = (accountId: string, image: ScreenshotUpload, options: { quiet?: boolean } = {}) =>
  api.post(`/game-accounts/${segment(accountId)}/screenshots`, image, { read: uploaded, ignoreToast: options.quiet })

const attributeValue = z.union([z.string(), z.number(), z.boolean(), z.array(z.string()), z.null()])
const storedAccount: z.ZodType<StoredAccount, z.ZodTypeDef, unknown> = z
  .object({
    id: z.string(),
    number: z.string().optional(),
    gameId: z.string(),
    accountType: z.string().optional(),
    serverId: z.string().optional(),
    loginAccount: z.string().optional(),
    uid: z.string().optional(),
    hasPassword: z.boolean().optional(),
    realNameStatus: z.string().optional(),
    costPrice: z.string().nullable().optional(),
    sellingPrice: z.string().nullable().optional(),
    negotiable: z.boolean().optional(),
    recoveryEmployeeId: z.string().optional(),
    recoveryChannelId: z.string().optional(),
    recoveryPaidAt: z.string().nullable().optional(),
    distributionTagId: z.string().optional(),
    tagIds: z.array(z.string()).optional(),
    boundPhone: z.string().optional(),
    rebindAt: z.string().nullable().optional(),
    sellerPhone: z.string().optional(),
    notes: z.string().optional(),
    productTitle: z.string().optional(),
    productDescription: z.string().optional(),
    gameAttributes: z.record(attributeValue).catch({}).optional(),
    accountStatus: z.string().optional(),
    createdBy: z.string().optional(),
  })
  .passthrough()
export { storedAccount }

const detail = z.object({ account: storedAccount }).transform((answer) => answer.account)
/** The earlier account "从旧编码复制资料" copies from. */
export const fetchAccount = (id: string) => api.get(`/game-accounts/${segment(id)}`, { read: detail })
