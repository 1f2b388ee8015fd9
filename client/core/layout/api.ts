// The service calls of the workspace layout: recent navigation, quick search, notices, agent status, to-dos and
// the counts shown on sidebar entries. Each answer is read by the reader beside its call.
import { z } from 'zod'
import { api, read, type Read } from '@/core/api'
import { DEFAULT_RECENT_LIMIT } from './recentNavigation'

const text = z.string()
const optionalText = z.string().optional()
/** A figure the service may leave out; anything but a number reads as 0. */
const count = z.number().catch(0)

const recentNavigation = z.object({
  paths: read.entries(text),
  limit: z.number().catch(DEFAULT_RECENT_LIMIT),
})
export type RecentNavigation = Read<typeof recentNavigation>

const searchItem = z.object({
  id: text,
  label: text,
  description: optionalText,
  match: optionalText,
  path: text,
})
export type SearchItem = Read<typeof searchItem>

const searchBlock = z.object({ items: read.entries(searchItem), total: z.number().optional() })

const tenantSearch = z.object({
  groups: read.entries(searchBlock.extend({ id: text, label: optionalText })),
})
export type TenantSearchAnswer = Read<typeof tenantSearch>

const platformSearch = z.object({ tenants: searchBlock.optional(), accounts: searchBlock.optional() })
export type PlatformSearchAnswer = Read<typeof platformSearch>

const reportType = z.enum(['daily', 'weekly', 'monthly', 'quarterly', 'half-yearly', 'yearly'])
export type ReportType = Read<typeof reportType>

const notice = z.object({
  id: text,
  kind: z.enum(['report', 'import-template', 'store-session']),
  reportType: reportType.optional(),
  reportName: optionalText,
  title: text,
  periodLabel: optionalText,
  createdAt: text,
  readAt: optionalText,
  /** A rich-text document (HTML). */
  content: optionalText,
  body: optionalText,
})
export type Notice = Read<typeof notice>
export type NoticeKind = Notice['kind']

// The bell and the inbox decide themselves what a missing figure means.
const noticeList = z.object({
  items: read.entries(notice),
  total: z.number().optional(),
  unread: z.number().optional(),
})
export type NoticeList = Read<typeof noticeList>

export type NoticeStatus = 'unread' | 'read'

const agentInfo = z.object({
  online: z.boolean(),
  deviceName: optionalText,
  userName: optionalText,
  version: optionalText,
  checkedInAt: optionalText,
  lastSeenAt: optionalText,
})

const agentStatus = z.object({
  agent: agentInfo.nullable().catch(null),
  /** Tenant: platform tasks are waiting for the agent. */
  required: z.boolean().optional(),
  /** Platform: a game-catalogue synchronisation is queued. */
  queued: z.boolean().optional(),
})
export type AgentStatus = Read<typeof agentStatus>

const todo = z.object({
  key: text,
  label: text,
  count: z.union([z.number(), z.string()]),
  amount: z.union([z.number(), z.string()]).optional(),
  path: text,
})
export type Todo = Read<typeof todo>

const todos = z.object({ todos: read.entries(todo) }).transform((answer) => answer.todos)
/** A figure of a list endpoint asked only for its total; a missing or negative one counts as none. */
const totalOnly = z.object({ total: count }).transform((answer) => Math.max(0, answer.total))

const quiet = { ignoreToast: true } as const

// Recent navigation and search failures are reported by the API client (a toast) and marked by the caller.
export const fetchRecentNavigation = () => api.get('/navigation/recent', { read: recentNavigation })
export const recordRecentNavigation = (path: string) =>
  api.post('/navigation/recent', { path }, { read: recentNavigation })

export const searchTenant = (q: string) => api.get('/search', { query: { q }, read: tenantSearch })
export const searchPlatform = (q: string) => api.get('/saas/search', { query: { q }, read: platformSearch })

/** The notice calls of one workspace: the platform's live under /saas. */
export function noticeCalls(platform: boolean) {
  const base = platform ? '/saas/notifications' : '/notifications'
  return {
    list: (query: { page?: number; pageSize?: number; status?: NoticeStatus } = {}) =>
      api.get(base, { ...quiet, query, read: noticeList }),
    read: (id: string) => api.post(`${base}/${encodeURIComponent(id)}/actions/read`, undefined, quiet),
    readAll: () => api.post(`${base}/actions/read-all`),
  }
}

export const fetchTenantAgent = () => api.get('/agents/current', { ...quiet, read: agentStatus })
export const fetchPlatformAgent = () => api.get('/saas/platform-agent', { ...quiet, read: agentStatus })
export const showAgentWindow = () => api.post('/agents/current/show')

export const fetchTodos = () => api.get('/workbench/todos', { ...quiet, read: todos })

export const fetchActiveTaskCount = () =>
  api.get('/platform-tasks', { ...quiet, query: { active: '1', page: 1, pageSize: 1 }, read: totalOnly })

export const fetchSyncIssueCount = (scope: 'sync' | 'own-sync') =>
  api.get('/account-issues/summary', { ...quiet, query: { scope }, read: totalOnly })
