// The reference lists of one page or dialog: loaded on mount (the identity first, afresh, then the five lists in
// parallel); a list the user may not read, or whose endpoint the service does not offer, is simply empty.
import { getCurrentInstance, onMounted, ref, shallowRef } from 'vue'
import { api, isApiError, reportFailure } from '@/core/api'
import { can, fetchIdentity, useIdentityStore, type Identity } from '@/core/session'
import {
  REFERENCE_KINDS,
  REFERENCE_SOURCES,
  emptyLists,
  readEntries,
  referenceName,
  referenceOptions,
  type ReferenceEntry,
  type ReferenceKind,
  type ReferenceLists,
} from './kinds'

export interface ReferenceListsOptions {
  /** Load when the owning component mounts (default on). */
  immediate?: boolean
  /** Reads the identity afresh; by default GET /auth/me, adopted by the identity store. */
  loadIdentity?: () => Promise<Identity>
}

function defaultLoadIdentity(): Promise<Identity> {
  const store = useIdentityStore()
  return fetchIdentity().then((identity) => {
    store.apply(identity)
    return identity
  })
}

async function readKind(kind: ReferenceKind): Promise<ReferenceEntry[]> {
  const source = REFERENCE_SOURCES[kind]
  try {
    return readEntries(await api.get(source.path, { query: source.query, ignoreToast: true }))
  } catch (error) {
    // An endpoint this service does not offer yet reads as an empty list, without a word.
    if (isApiError(error) && error.status === 404) return []
    throw error
  }
}

export function useReferenceLists(options: ReferenceListsOptions = {}) {
  const lists = shallowRef<ReferenceLists>(emptyLists())
  const loading = ref(false)
  const loadIdentity = options.loadIdentity ?? defaultLoadIdentity

  function store(kind: ReferenceKind, entries: ReferenceEntry[]) {
    lists.value = { ...lists.value, [kind]: entries }
  }

  /** Resolves true when every list the user may read arrived; failures are shown as toasts. */
  async function load(): Promise<boolean> {
    loading.value = true
    try {
      let identity: Identity
      try {
        identity = await loadIdentity()
      } catch {
        return false
      }
      const results = await Promise.all(
        REFERENCE_KINDS.map(async (kind) => {
          if (!REFERENCE_SOURCES[kind].permissions.some((key) => can(identity, key))) {
            store(kind, [])
            return true
          }
          try {
            store(kind, await readKind(kind))
            return true
          } catch (error) {
            store(kind, [])
            reportFailure(error)
            return false
          }
        }),
      )
      return results.every(Boolean)
    } finally {
      loading.value = false
    }
  }

  if (options.immediate !== false && getCurrentInstance()) onMounted(() => void load())

  return {
    lists,
    loading,
    load,
    name: (kind: ReferenceKind, id: string | number | null | undefined) => referenceName(lists.value, kind, id),
    options: (kind: ReferenceKind, predicate?: (entry: ReferenceEntry) => boolean) =>
      referenceOptions(lists.value, kind, predicate),
  }
}
