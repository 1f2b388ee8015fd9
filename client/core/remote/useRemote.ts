// One value read from the service and kept current: loading, polling, request numbering and dropping what belongs
// to someone else. Every answer is tied to the seat that asked for it (user, actor, workspace, tenant): a change of
// seat, of `key` or of `enabled` drops the value and every answer still in flight, then reads afresh.
import { onScopeDispose, ref, shallowRef, toValue, watch, type MaybeRefOrGetter, type Ref, type ShallowRef } from 'vue'
import { useIdentityStore } from '@/core/session/identityStore'
import { browserTimers, createTimer, type Timers } from './timer'
import { createRequestCounter } from './requests'

export interface RemoteOptions<T> {
  /** The value before the first answer and after every reset. */
  initial: T
  /** While false nothing is read and the value stays `initial` (default: always on). */
  enabled?: MaybeRefOrGetter<boolean>
  /** Further inputs of the read (a query, a record id): a change resets and reads afresh. */
  key?: () => unknown
  /**
   * Who is asking; by default the signed-in seat of the identity store. `null` for a read that belongs to nobody
   * (the sign-in screens' probes), which a change of seat leaves alone.
   */
  seat?: (() => string) | null
  /** Read at once, and again after every reset (default true); false waits for `reload`. */
  immediate?: boolean
  /**
   * Polling: milliseconds from the end of one read to the start of the next, or a function of the value held;
   * the function's `null` reads no more until a `reload` or a reset (retrying until a first answer, say).
   */
  interval?: number | ((value: T) => number | null)
  /** After a failure the polling waits until a `reload` succeeds (default false: it carries on). */
  pauseOnError?: boolean
  timers?: Timers
}

export interface Remote<T> {
  /** The latest answer of the current seat; a failure leaves the previous one in place. */
  data: ShallowRef<T>
  /** A read is in flight. */
  loading: Ref<boolean>
  /** The failure of the latest read, null once one succeeds. */
  error: ShallowRef<unknown>
  /** Polling stopped by a failure (with `pauseOnError`). */
  paused: Ref<boolean>
  /** Reads now; an older read still in flight no longer counts. Resolves when this read settled. */
  reload(): Promise<void>
  /** Back to `initial`, dropping every answer in flight (the next read comes from `reload` or a change). */
  reset(): void
}

export function useRemote<T>(load: () => Promise<T>, options: RemoteOptions<T>): Remote<T> {
  const seat = options.seat === null ? () => '' : (options.seat ?? seatOfIdentityStore())
  const enabled = () => toValue(options.enabled ?? true)
  const data = shallowRef<T>(options.initial) as ShallowRef<T>
  const loading = ref(false)
  const error = shallowRef<unknown>(null)
  const paused = ref(false)
  const requests = createRequestCounter()
  const nextRead = createTimer(() => void reload(), options.timers ?? browserTimers)

  function scheduleNext() {
    const interval = options.interval
    if (interval === undefined || paused.value || !enabled()) return
    const wait = typeof interval === 'function' ? interval(data.value) : interval
    if (wait !== null) nextRead.restart(wait)
  }

  async function reload(): Promise<void> {
    if (!enabled()) return
    const ticket = requests.next()
    nextRead.stop()
    loading.value = true
    try {
      const value = await load()
      if (!requests.isLatest(ticket)) return
      data.value = value
      error.value = null
      paused.value = false
    } catch (failure) {
      if (!requests.isLatest(ticket)) return
      error.value = failure
      if (options.pauseOnError) paused.value = true
    } finally {
      if (requests.isLatest(ticket)) {
        loading.value = false
        scheduleNext()
      }
    }
  }

  function reset() {
    requests.cancel()
    nextRead.stop()
    data.value = options.initial
    error.value = null
    paused.value = false
    loading.value = false
  }

  watch(
    [seat, () => options.key?.(), enabled],
    () => {
      reset()
      if (options.immediate !== false) void reload()
    },
    { immediate: true },
  )
  onScopeDispose(() => {
    requests.dispose()
    nextRead.stop()
  })

  return { data, loading, error, paused, reload, reset }
}

function seatOfIdentityStore(): () => string {
  const store = useIdentityStore()
  return () => store.seat
}
