// The service calls of the workspace layout: recent navigation, quick search, notices, agent status, to-dos and
// the counts shown on sidebar entries.
import { api } from '@/core/api'

export interface RecentNavigation {
  paths: string[]
  limit: number
}

export interface SearchItem {
  id: string
  label: string
  description?: string
  match?: string
  path: string
}

export interface SearchGroup {
  id: string
  label: string
  items: SearchItem[]
  total: number
}

export interface SearchBlock {
  items: SearchItem[]
  total: number
}

export interface TenantSearchAnswer {
  groups: SearchGroup[]
}

export interface PlatformSearchAnswer {
  tenants?: SearchBlock
  accounts?: SearchBlock
}

export type NoticeKind = 'report' | 'import-template'
export type ReportType = 'daily' | 'weekly' | 'monthly' | 'quarterly' | 'half-yearly' | 'yearly'

export interface Notice {
  id: string
  kind: NoticeKind
  reportType?: ReportType
  reportName?: string
  title: string
  periodLabel?: string
  createdAt: string
  readAt?: string
  /** A rich-text document (HTML). */
  content?: string
  body?: string
}

export interface NoticeList {
  items: Notice[]
  total: number
  unread: number
}

export type NoticeStatus = 'unread' | 'read'

export interface AgentInfo {
  online: boolean
  deviceName?: string
  userName?: string
  version?: string
  checkedInAt?: string
  lastSeenAt?: string
}

export interface AgentStatus {
  agent: AgentInfo | null
  /** Tenant: platform tasks are waiting for the agent. */
  required?: boolean
  /** Platform: a game-catalogue synchronisation is queued. */
  queued?: boolean
}

export interface Todo {
  key: string
  label: string
  count: number
  amount?: number | string
  path: string
}

const quiet = { ignoreToast: true } as const

// Recent navigation and search failures are reported by the API client (a toast) and marked by the caller.
export const fetchRecentNavigation = () => api.get<RecentNavigation>('/navigation/recent')
export const recordRecentNavigation = (path: string) => api.post<RecentNavigation>('/navigation/recent', { path })

export const searchTenant = (q: string) => api.get<TenantSearchAnswer>('/search', { query: { q } })
export const searchPlatform = (q: string) => api.get<PlatformSearchAnswer>('/saas/search', { query: { q } })

/** The notice calls of one workspace: the platform's live under /saas. */
export function noticeCalls(platform: boolean) {
  const base = platform ? '/saas/notifications' : '/notifications'
  return {
    list: (query: { page?: number; pageSize?: number; status?: NoticeStatus } = {}) =>
      api.get<NoticeList>(base, { ...quiet, query }),
    read: (id: string) => api.post(`${base}/${encodeURIComponent(id)}/actions/read`, undefined, quiet),
    readAll: () => api.post(`${base}/actions/read-all`),
  }
}

export const fetchTenantAgent = () => api.get<AgentStatus>('/agents/current', quiet)
export const fetchPlatformAgent = () => api.get<AgentStatus>('/saas/platform-agent', quiet)
export const showAgentWindow = () => api.post('/agents/current/show')

export const fetchTodos = () => api.get<{ todos: Todo[] }>('/workbench/todos', quiet)

export const fetchActiveTaskCount = () =>
  api.get<{ total: number }>('/platform-tasks', { ...quiet, query: { active: '1', page: 1, pageSize: 1 } })

export const fetchSyncIssueCount = (scope: 'sync' | 'own-sync') =>
  api.get<{ total: number }>('/account-issues/summary', { ...quiet, query: { scope } })
