// The saved views live in the service per login and tenant; the list is always read and replaced whole.
import { api } from '@/core/api'
import type { SavedView } from './types'

const PATH = '/navigation/account-views'

function isTextMap(value: unknown): value is Record<string, string> {
  return (
    typeof value === 'object' &&
    value !== null &&
    !Array.isArray(value) &&
    Object.values(value).every((entry) => typeof entry === 'string')
  )
}

/** Keeps the well-formed views of an answer; anything else in it is dropped rather than trusted. */
export function readViews(answer: unknown): SavedView[] {
  const list = (answer as { views?: unknown } | null)?.views
  if (!Array.isArray(list)) return []
  const views: SavedView[] = []
  for (const raw of list as Record<string, unknown>[]) {
    if (!raw || typeof raw.id !== 'string' || typeof raw.name !== 'string' || typeof raw.tab !== 'string') continue
    if (!isTextMap(raw.filters)) continue
    const view: SavedView = { id: raw.id, name: raw.name, tab: raw.tab, filters: { ...raw.filters } }
    if (Array.isArray(raw.columns)) view.columns = raw.columns.filter((key): key is string => typeof key === 'string')
    views.push(view)
  }
  return views
}

export async function fetchAccountViews(): Promise<SavedView[]> {
  return readViews(await api.get(PATH))
}

export async function storeAccountViews(views: SavedView[]): Promise<SavedView[]> {
  return readViews(await api.put(PATH, { views }))
}
