// Edits of the whole saved-view list. Every change is made on a copy; the store sends the result as a whole.
import type { SavedView, ViewFilters } from './types'

export function viewsOfTab(list: readonly SavedView[], tab: string): SavedView[] {
  return list.filter((view) => view.tab === tab)
}

export interface NewView {
  name: string
  filters: ViewFilters
  columns?: string[]
}

function withColumns(view: SavedView, columns: string[] | undefined): SavedView {
  const { columns: _old, ...rest } = view
  return columns && columns.length > 0 ? { ...rest, columns: [...columns] } : rest
}

/** A view of the same name in the same tab is overwritten in place (id and position kept); else one is appended. */
export function addView(
  list: readonly SavedView[],
  tab: string,
  entry: NewView,
  makeId: () => string,
): { list: SavedView[]; id: string } {
  const name = entry.name.trim()
  const existing = list.find((view) => view.tab === tab && view.name === name)
  if (existing) {
    const replaced = withColumns({ ...existing, filters: { ...entry.filters } }, entry.columns)
    return { list: list.map((view) => (view === existing ? replaced : view)), id: existing.id }
  }
  const taken = new Set(list.map((view) => view.id))
  let id = makeId()
  while (taken.has(id)) id = makeId()
  const created = withColumns({ id, name, tab, filters: { ...entry.filters } }, entry.columns)
  return { list: [...list, created], id }
}

export function updateView(
  list: readonly SavedView[],
  id: string,
  changes: Partial<Pick<SavedView, 'name' | 'filters' | 'columns'>>,
): SavedView[] {
  return list.map((view) => {
    if (view.id !== id) return view
    const next: SavedView = { ...view }
    if (changes.name !== undefined) next.name = changes.name.trim()
    if (changes.filters !== undefined) next.filters = { ...changes.filters }
    return 'columns' in changes ? withColumns(next, changes.columns) : next
  })
}

export function removeView(list: readonly SavedView[], id: string): SavedView[] {
  return list.filter((view) => view.id !== id)
}

/** Moves within one tab's views (indices among them); the other tabs' views keep their places in the list. */
export function moveWithinTab(list: readonly SavedView[], tab: string, from: number, to: number): SavedView[] {
  const slots: number[] = []
  list.forEach((view, index) => view.tab === tab && slots.push(index))
  if (from < 0 || from >= slots.length || to < 0 || to >= slots.length || from === to) return [...list]
  const ordered = slots.map((slot) => list[slot])
  const [moved] = ordered.splice(from, 1)
  ordered.splice(to, 0, moved)
  const next = [...list]
  slots.forEach((slot, i) => (next[slot] = ordered[i]))
  return next
}
