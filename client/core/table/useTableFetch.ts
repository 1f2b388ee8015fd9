// Fetching in `api` mode: every request takes a number and only the latest answer is shown; a server-paged answer
// must carry a valid total; a page past the end moves to the last page; a page kept in the background asks nothing
// and fetches afresh when shown again. In server sorting the sort travels with the query.
import { computed, inject, onActivated, onBeforeUnmount, onDeactivated, watch, type Ref } from 'vue'
import { invalidResponse, isValidTotal, reportFailure, TOTAL_REQUIRED_MESSAGE } from '@/core/api'
import { keptPageKey } from '@/core/layout/keptPage'
import { createRequestCounter } from '@/core/remote'
import { lastPageIndex } from './pager'
import { stableSignature } from './signature'
import { toFirstPage, type Settings, type TableState } from './state'
import type { FetchResult, QueryParams, SortingState } from './types'
import type { FetchedRows } from './useTableRows'

export interface FetchMode {
  usesApi: Ref<boolean>
  serverPaged: Ref<boolean>
}

/** `sortBy` and `sortOrder` of a sort held by the service; nothing when it holds none. */
export function sortQuery(sorting: SortingState): QueryParams {
  const entry = sorting[0]
  return entry ? { sortBy: entry.id, sortOrder: entry.desc ? 'desc' : 'asc' } : {}
}

export function useTableFetch<Row>(
  settings: Settings<Row>,
  state: TableState,
  fetched: FetchedRows<Row>,
  mode: FetchMode,
  onLoaded: (response: FetchResult<Row>) => void,
) {
  const { params, page, sorting, loading, error } = state
  const requests = createRequestCounter()
  const keptPage = inject(keptPageKey, null)
  let shown = keptPage?.active.value ?? true
  let activatedOnce = false

  const serverSorted = computed(() => settings.sortingMode === 'server')

  async function fetchRows(): Promise<void> {
    const fetcher = settings.api
    if (!fetcher || !mode.usesApi.value || !shown) return
    const ticket = requests.next()
    loading.value = true
    error.value = false
    const { pageIndex, pageSize } = page.value
    const query: QueryParams = {
      ...params.value,
      ...(serverSorted.value ? sortQuery(sorting.value) : {}),
      ...(mode.serverPaged.value ? { page: pageIndex + 1, pageSize } : {}),
    }
    try {
      const response = await fetcher(query)
      if (!requests.isLatest(ticket)) return
      const items = Array.isArray(response?.items) ? response.items : []
      if (mode.serverPaged.value) {
        if (!isValidTotal(response.total)) throw invalidResponse(TOTAL_REQUIRED_MESSAGE)
        const last = lastPageIndex(response.total, pageSize)
        if (pageIndex > last) {
          // The page shrank under us: go to the new last page and let that change fetch it.
          page.value = { ...page.value, pageIndex: last }
          return
        }
      }
      fetched.rows.value = items
      fetched.total.value = isValidTotal(response.total) ? response.total : items.length
      loading.value = false
      onLoaded(response)
    } catch (failure) {
      if (!requests.isLatest(ticket)) return
      fetched.rows.value = []
      fetched.total.value = 0
      error.value = true
      loading.value = false
      reportFailure(failure)
    }
  }

  // What the service is asked for besides the page: a deep change makes the answer in flight stale and returns to
  // the first page, before the fetch below.
  const requestSignature = computed(() =>
    stableSignature([params.value, serverSorted.value ? sortQuery(sorting.value) : null]),
  )
  watch(
    requestSignature,
    () => {
      requests.cancel()
      toFirstPage(page)
    },
    { flush: 'sync' },
  )
  watch(
    () => page.value.pageSize,
    () => toFirstPage(page),
    { flush: 'sync' },
  )

  watch(
    () => [
      settings.api,
      settings.requestKey,
      requestSignature.value,
      mode.serverPaged.value ? page.value.pageIndex : -1,
      mode.serverPaged.value ? page.value.pageSize : -1,
    ],
    () => void fetchRows(),
    { immediate: true },
  )

  // A page kept in the background (the layout hides it; a KeepAlive deactivates it) makes no requests; shown again,
  // its rows may be out of date, so they are cleared and fetched afresh.
  function hide(): void {
    if (!shown) return
    shown = false
    requests.cancel()
    loading.value = false
  }
  function show(): void {
    if (shown) return
    shown = true
    if (mode.usesApi.value) {
      fetched.rows.value = []
      fetched.total.value = 0
      void fetchRows()
    }
  }
  watch(
    () => keptPage?.active.value ?? true,
    (active) => (active ? show() : hide()),
  )
  onActivated(() => {
    if (!activatedOnce) activatedOnce = true
    else if (keptPage?.active.value ?? true) show()
  })
  onDeactivated(() => {
    activatedOnce = true
    hide()
  })
  onBeforeUnmount(() => requests.dispose())

  return { fetchRows }
}
