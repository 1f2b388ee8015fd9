// The five reference lists pages use for filter options and for turning ids into names, where each is read and
// which permissions let the user read it.

export type ReferenceKind = 'games' | 'game-servers' | 'departments' | 'employees' | 'dictionary-items'

export interface ReferenceEntry {
  id: string
  enabled?: boolean
  displayName?: string
  name?: string
  label?: string
  [field: string]: unknown
}

export interface ReferenceSource {
  path: string
  query?: Record<string, string | number | boolean>
  /** Any one of these permissions lets the user read the list. */
  permissions: readonly string[]
}

export const REFERENCE_SOURCES: Readonly<Record<ReferenceKind, ReferenceSource>> = {
  games: { path: '/games', permissions: ['games.view', 'account.create'] },
  'game-servers': { path: '/game-servers', permissions: ['game-servers.view', 'account.create'] },
  departments: { path: '/departments', permissions: ['departments.view'] },
  // The staff page lists employees for departments.view holders too.
  employees: { path: '/employees', permissions: ['account.view', 'departments.view'] },
  'dictionary-items': {
    path: '/dictionary-items',
    query: { page: 1, pageSize: 100, includeDeleted: true },
    permissions: ['dictionary-items.view', 'account.view'],
  },
}

export const REFERENCE_KINDS = Object.keys(REFERENCE_SOURCES) as ReferenceKind[]

export type ReferenceLists = Record<ReferenceKind, ReferenceEntry[]>

export function emptyLists(): ReferenceLists {
  return { games: [], 'game-servers': [], departments: [], employees: [], 'dictionary-items': [] }
}

export function entryLabel(entry: ReferenceEntry): string {
  for (const text of [entry.displayName, entry.name, entry.label])
    if (typeof text === 'string' && text !== '') return text
  return entry.id
}

export function referenceName(
  lists: ReferenceLists,
  kind: ReferenceKind,
  id: string | number | null | undefined,
): string {
  if (id === null || id === undefined || id === '') return '—'
  const key = String(id)
  const entry = lists[kind].find((candidate) => candidate.id === key)
  return entry ? entryLabel(entry) : key
}

export interface ReferenceOption {
  value: string
  label: string
}

export function referenceOptions(
  lists: ReferenceLists,
  kind: ReferenceKind,
  predicate: (entry: ReferenceEntry) => boolean = () => true,
): ReferenceOption[] {
  return lists[kind]
    .filter((entry) => entry.enabled !== false && predicate(entry))
    .map((entry) => ({ value: entry.id, label: entryLabel(entry) }))
}
