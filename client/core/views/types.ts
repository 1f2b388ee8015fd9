// A saved view ("常用筛选") of the account list: a named filter query, and optionally the visible columns, of one tab.
export interface SavedView {
  id: string
  name: string
  tab: string
  filters: Record<string, string>
  columns?: string[]
}

export type ViewFilters = Record<string, string>

export const VIEW_NAME_MAX = 20
