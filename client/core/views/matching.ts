// Whether a saved view describes what the page shows now, the view's naming rules and the suggested name.
import { VIEW_NAME_MAX, type SavedView, type ViewFilters } from './types'

/** Sorting is how the rows are ordered, not which rows: a view matches whatever the sort. */
const IGNORED_KEYS = new Set(['sortBy', 'sortOrder'])

function comparable(filters: ViewFilters): string {
  const entries = Object.entries(filters)
    .filter(([key, value]) => !IGNORED_KEYS.has(key) && value !== undefined && value !== null && value !== '')
    .map(([key, value]) => [key, String(value)])
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
  return JSON.stringify(entries)
}

function sameSet(a: readonly string[], b: readonly string[]): boolean {
  const left = new Set(a)
  const right = new Set(b)
  return left.size === right.size && [...left].every((key) => right.has(key))
}

export function viewMatches(view: SavedView, filters: ViewFilters, visibleColumns: readonly string[]): boolean {
  if (comparable(view.filters) !== comparable(filters)) return false
  return !view.columns || view.columns.length === 0 || sameSet(view.columns, visibleColumns)
}

export function firstMatchingView(
  views: readonly SavedView[],
  filters: ViewFilters,
  visibleColumns: readonly string[],
): SavedView | undefined {
  return views.find((view) => viewMatches(view, filters, visibleColumns))
}

export function nameLength(name: string): number {
  return [...name].length
}

export function cutName(name: string): string {
  return [...name.trim()].slice(0, VIEW_NAME_MAX).join('').trimEnd()
}

/** The refusal for a name, or nothing when it may be used. Renaming may not take another view's name. */
export function nameProblem(name: string, mode: 'save' | 'rename', tabViews: readonly SavedView[], selfId?: string) {
  const trimmed = name.trim()
  if (trimmed === '') return '请填写名称'
  if (nameLength(trimmed) > VIEW_NAME_MAX) return '最多 20 个字'
  if (mode === 'rename' && tabViews.some((view) => view.name === trimmed && view.id !== selfId))
    return '已有同名的常用筛选'
  return undefined
}

/** The display texts of the filters that hold values, joined " · ", or "常用筛选" when none. */
export function suggestViewName(displayTexts: readonly string[]): string {
  const texts = displayTexts.map((text) => text.trim()).filter((text) => text !== '')
  return texts.length > 0 ? texts.join(' · ') : '常用筛选'
}
