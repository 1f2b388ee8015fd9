// The sign-in page's view of the service connection: the opening check, the failing state after any request of
// the page that could not reach the service, and the quiet re-checks that turn it back when the service answers.
import { ref, readonly, type Ref } from 'vue'
import { CONNECTION_ERROR, isApiError } from '@/core/api'
import { createRequestCounter, createTimer, type Timers } from '@/core/remote'

export type ServiceState = 'checking' | 'online' | 'offline'

/** How long the page waits between quiet re-checks while the service cannot be reached. */
export const RECHECK_MS = 5_000

/** Failures that say the service (or the proxy in front of it) is not there, rather than that it said no. */
export function isConnectionFailure(error: unknown): boolean {
  if (!isApiError(error)) return false
  return (error.status === 0 && error.code === CONNECTION_ERROR) || [502, 503, 504].includes(error.status)
}

export interface ServiceConnectionOptions {
  /** The check of "重新连接服务" and of the opening: its failure is shown to the user. */
  probe: () => Promise<unknown>
  /** The re-check on a timer: silent, because the page already shows that the service is away. */
  quietProbe: () => Promise<unknown>
  recheckMs?: number
  timers?: Timers
}

export interface ServiceConnection {
  state: Readonly<Ref<ServiceState>>
  /** True once the service answered since the page opened (the form is shown from then on). */
  reached: Readonly<Ref<boolean>>
  /** A visible check: "checking" while it runs. */
  check(): Promise<void>
  /** Tells the connection that a request of the page failed; connection failures turn the line red. */
  failed(error: unknown): void
  stop(): void
}

export function createServiceConnection(options: ServiceConnectionOptions): ServiceConnection {
  const every = options.recheckMs ?? RECHECK_MS
  const state = ref<ServiceState>('checking')
  const reached = ref(false)
  // Only the newest check may decide: an older answer arriving late says nothing about now.
  const requests = createRequestCounter()
  const recheck = createTimer(() => void run(options.quietProbe), options.timers)

  function goOffline() {
    state.value = 'offline'
    if (!recheck.running) recheck.restart(every)
  }

  async function run(probe: () => Promise<unknown>) {
    const mine = requests.next()
    try {
      await probe()
      if (!requests.isLatest(mine)) return
      state.value = 'online'
      reached.value = true
    } catch {
      if (requests.isLatest(mine)) goOffline()
    }
  }

  return {
    state: readonly(state),
    reached: readonly(reached),
    check() {
      recheck.stop()
      state.value = 'checking'
      return run(options.probe)
    },
    failed(error) {
      if (!isConnectionFailure(error)) return
      requests.cancel() // a check still on its way started before this failure
      goOffline()
    },
    stop() {
      requests.dispose()
      recheck.stop()
    },
  }
}
