// The reference lists of one page or dialog: loaded on mount (the identity first, afresh, then the five lists in
// parallel). A list the user may not read is simply empty; a list that fails to load is empty too, and its failure
// is shown as a toast, whatever the reason (an endpoint the service does not offer included).
import { getCurrentInstance, onMounted, ref, shallowRef } from 'vue'
import { can, fetchIdentity, useIdentityStore, type Identity } from '@/core/session'
import { fetchReferenceList } from './api'
import {
  REFERENCE_KINDS,
  REFERENCE_SOURCES,
  emptyLists,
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
  /** The lists the page needs (default all five); the others stay empty and are never requested. */
  kinds?: readonly ReferenceKind[]
}

function defaultLoadIdentity(): Promise<Identity> {
  const store = useIdentityStore()
  return fetchIdentity().then((identity) => {
    store.apply(identity)
    return identity
  })
}

export function useReferenceLists(options: ReferenceListsOptions = {}) {
  const lists = shallowRef<ReferenceLists>(emptyLists())
  const loading = ref(false)
  const loadIdentity = options.loadIdentity ?? defaultLoadIdentity
  const kinds = options.kinds ?? REFERENCE_KINDS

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
          if (!kinds.includes(kind) || !REFERENCE_SOURCES[kind].permissions.some((key) => can(identity, key))) {
            store(kind, [])
            return true
          }
          try {
            store(kind, await fetchReferenceList(kind))
            return true
          } catch {
            // shown by the API client
            store(kind, [])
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
