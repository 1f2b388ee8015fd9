// The recent-navigation tracker: one per layout. Every page change either records the page (POST) or, for a page
// the user cannot visit, reads the list (GET). Requests run one after another; a new identity starts a new series
// and answers of the old one are dropped.
import { computed, reactive, type ComputedRef } from 'vue'
import { createRequestCounter } from '@/core/remote'
import type { RecentNavigation } from './api'

export const DEFAULT_RECENT_LIMIT = 8
/** Raised on window when the recent-navigation limit was saved; every tracker then reloads. */
export const RECENT_LIMIT_SAVED_EVENT = 'recent-navigation-limit-saved'

export function notifyRecentLimitSaved(target: EventTarget = window) {
  target.dispatchEvent(new Event(RECENT_LIMIT_SAVED_EVENT))
}

export interface RecentNavigationOptions {
  /** Who is navigating: the seat key of the identity. */
  identityKey: () => string
  canVisit: (path: string) => boolean
  isMenuPage: (path: string) => boolean
  fetch: () => Promise<RecentNavigation>
  record: (path: string) => Promise<RecentNavigation>
}

export interface RecentNavigationState {
  paths: string[]
  limit: number
  loading: boolean
  failed: boolean
}

export interface RecentNavigationTracker {
  readonly state: Readonly<RecentNavigationState>
  /** The recorded paths that are menu pages the user can visit. */
  readonly visible: ComputedRef<string[]>
  /** A page change to a route that is not a settings hub tab (normalised path). */
  pageChanged(path: string): Promise<void>
  /** Reads the list again (search opening, limit saved, retry). */
  reload(): Promise<void>
  /** Drops the list at once when the identity changed (the next request would do it too). */
  identityChanged(): void
}

export function createRecentNavigation(options: RecentNavigationOptions): RecentNavigationTracker {
  const state = reactive<RecentNavigationState>({
    paths: [],
    limit: DEFAULT_RECENT_LIMIT,
    loading: false,
    failed: false,
  })
  let seriesKey = options.identityKey()
  // Every request of one identity belongs to its series; a new identity makes the old series' answers stale.
  const series = createRequestCounter()
  let queue: Promise<void> = Promise.resolve()
  let waiting = 0

  /** Starts a new series when the identity changed since the last request. */
  function currentSeries(): number {
    const key = options.identityKey()
    if (key !== seriesKey) {
      seriesKey = key
      series.cancel()
      state.paths = []
      state.limit = DEFAULT_RECENT_LIMIT
      state.failed = false
    }
    return series.current()
  }

  function enqueue(call: () => Promise<RecentNavigation>): Promise<void> {
    const mine = currentSeries()
    waiting += 1
    state.loading = true
    const run = async () => {
      try {
        if (!series.isLatest(mine)) return
        const answer = await call()
        if (!series.isLatest(mine)) return
        state.paths = answer.paths
        state.limit = answer.limit
        state.failed = false
      } catch {
        // the API client reported it
        if (series.isLatest(mine)) state.failed = true
      } finally {
        waiting -= 1
        if (waiting === 0) state.loading = false
      }
    }
    queue = queue.then(run)
    return queue
  }

  return {
    state,
    visible: computed(() => state.paths.filter((path) => options.isMenuPage(path) && options.canVisit(path))),
    pageChanged(path) {
      return options.canVisit(path) ? enqueue(() => options.record(path)) : enqueue(options.fetch)
    },
    reload: () => enqueue(options.fetch),
    identityChanged: () => void currentSeries(),
  }
}
