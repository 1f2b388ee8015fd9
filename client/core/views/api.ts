// The saved views live in the service per login and tenant; the list is always read and replaced whole.
import { z } from 'zod'
import { api, read } from '@/core/api'
import type { SavedView } from './types'

const PATH = '/navigation/account-views'

const savedView: z.ZodType<SavedView, z.ZodTypeDef, unknown> = z.object({
  id: z.string(),
  name: z.string(),
  tab: z.string(),
  filters: z.record(z.string()),
  columns: z
    .array(z.unknown())
    .transform((keys) => keys.filter((key): key is string => typeof key === 'string'))
    .optional()
    .catch(undefined),
})

/** Keeps the well-formed views of an answer; anything else in it is dropped rather than trusted. */
export const savedViewList = z.object({ views: read.entries(savedView) }).transform((answer) => answer.views)

export function fetchAccountViews(): Promise<SavedView[]> {
  return api.get(PATH, { read: savedViewList })
}

export function storeAccountViews(views: SavedView[]): Promise<SavedView[]> {
  return api.put(PATH, { views }, { read: savedViewList })
}
