// The service calls of the reference lists: one list endpoint per kind, each answer's `items`.
import { z } from 'zod'
import { api, read } from '@/core/api'
import { REFERENCE_SOURCES, type ReferenceEntry, type ReferenceKind } from './kinds'

/** Ids come as text or numbers and are kept as text; members other Parts own pass through untouched. */
const referenceEntry: z.ZodType<ReferenceEntry, z.ZodTypeDef, unknown> = z
  .object({
    id: z.union([z.string(), z.number()]).transform(String),
    enabled: z.boolean().optional().catch(undefined),
    displayName: z.string().optional().catch(undefined),
    name: z.string().optional().catch(undefined),
    label: z.string().optional().catch(undefined),
  })
  .passthrough()

/** The entries of a list answer that carry an id; entries without one are dropped. */
export const referenceList = z.object({ items: read.entries(referenceEntry) }).transform((answer) => answer.items)

/** Reads one kind; a failure (a missing endpoint too) is shown as a toast by the API client. */
export function fetchReferenceList(kind: ReferenceKind): Promise<ReferenceEntry[]> {
  const source = REFERENCE_SOURCES[kind]
  return api.get(source.path, { query: source.query, read: referenceList })
}
