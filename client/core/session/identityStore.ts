// The identity store: the signed-in user's record in the current workspace and the permission test on it.
import { defineStore } from 'pinia'
import { computed, shallowRef } from 'vue'
import { createRequestCounter } from '../remote/requests'
import { fetchIdentity } from './api'
import { emptyIdentity, sameSeat, seatKey, workspaceKind, type Identity } from './identity'
import { can as canFor, canEdit as canEditFor, type OwnedRecord } from './permissions'

type SeatListener = () => void

export const useIdentityStore = defineStore('identity', () => {
  const identity = shallowRef<Identity>(emptyIdentity())
  const seatListeners = new Set<SeatListener>()
  const loads = createRequestCounter()

  /** Stores a record; another user or workspace drops the old menus at once. */
  function apply(record: Identity) {
    const previous = identity.value
    identity.value = record
    if (!sameSeat(previous, record)) for (const listener of seatListeners) listener()
  }

  async function loadIdentity(): Promise<Identity> {
    const mine = loads.next()
    try {
      const record = await fetchIdentity()
      if (loads.isLatest(mine)) apply(record)
    } catch {
      // reported by the API client; the old record stays
    }
    return identity.value
  }

  function reset() {
    loads.cancel()
    apply(emptyIdentity())
  }

  /** Called whenever the user name, actor, tenant or workspace changes. */
  function onSeatChange(listener: SeatListener): () => void {
    seatListeners.add(listener)
    return () => seatListeners.delete(listener)
  }

  return {
    identity,
    kind: computed(() => workspaceKind(identity.value)),
    /** The seat key of the record held (see `seatKey`). */
    seat: computed(() => seatKey(identity.value)),
    can: (key: string) => canFor(identity.value, key),
    canEdit: (record?: OwnedRecord | null, key?: string) => canEditFor(identity.value, record, key),
    apply,
    loadIdentity,
    reset,
    onSeatChange,
  }
})
