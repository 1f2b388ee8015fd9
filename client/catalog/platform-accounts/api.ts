// The service calls of the platform's tenant-account page: every tenant's game accounts, and the reset of one.
import { z } from 'zod'
import { api, read, type QueryRecord, type Read } from '@/core/api'

const text = z.string().catch('')
const count = z.number().int().nonnegative().catch(0)

const account = z.object({
  tenantId: z.string(),
  tenantName: text,
  id: z.string(),
  number: z.string(),
  gameName: text,
  gameIconUrl: text,
  accountTypeName: text,
  serverName: text,
  loginAccount: text,
  status: text,
  accountStatus: text,
  listingCount: count,
  taskCount: count,
  activeTaskCount: count,
  profileScreenshotCount: count,
  updatedAt: text,
})
export type PlatformAccount = Read<typeof account>

const choice = z.object({ id: z.string(), name: z.string() })
export type Choice = Read<typeof choice>
const choices = read.entries(choice)
// The filters' choices travel with every page; a bad entry among them never blanks the table.
const accountPage = read.page(account).transform((page) => ({
  ...page,
  tenants: choices.parse(page.tenants),
  games: choices.parse(page.games),
}))
export type PlatformAccountPage = Read<typeof accountPage>

const resetAnswer = z.object({ listings: count, screenshots: count, clearTasks: z.boolean(), tasks: count })
export type ResetAnswer = Read<typeof resetAnswer>

export const STATUSES = ['待上架', '已上架', '出售中', '已售出'] as const

export const fetchPlatformAccounts = (query: QueryRecord) =>
  api.get('/saas/platform-accounts', { query, read: accountPage })

export const resetPlatformAccount = (account: { tenantId: string; id: string }, clearTasks: boolean) =>
  api.post(
    `/saas/platform-accounts/${encodeURIComponent(account.tenantId)}/${encodeURIComponent(account.id)}/actions/reset`,
    { clearTasks },
    { read: resetAnswer },
  )
