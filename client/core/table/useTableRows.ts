// The table's rows: the given or fetched ones, filtered by the page, sorted in client mode and sliced in client
// paging, with the total the pager shows.
import { computed, watch, type Ref } from 'vue'
import { cellValue } from './cells'
import { lastPageIndex } from './pager'
import { compareValues, nextSorting, sortRows } from './sorting'
import { toFirstPage, type Settings, type TableState } from './state'

export interface FetchedRows<Row> {
  rows: Ref<Row[]>
  total: Ref<number>
}

export function useTableRows<Row>(settings: Settings<Row>, state: TableState, fetched: FetchedRows<Row>) {
  const { params, page, sorting, loading } = state
  const usesApi = computed(() => settings.api !== undefined && settings.data === undefined)
  const serverPaged = computed(() => settings.pagination && settings.paginationMode === 'server')
  const clientPaged = computed(() => settings.pagination && settings.paginationMode === 'client')

  const sourceRows = computed<Row[]>(() => (usesApi.value ? fetched.rows.value : (settings.data ?? [])))
  const filteredRows = computed<Row[]>(() =>
    settings.filterRows ? settings.filterRows(sourceRows.value, params.value) : sourceRows.value,
  )
  const columnsByKey = computed(() => new Map(settings.columns.map((column) => [column.key, column])))

  const sortedRows = computed<Row[]>(() => {
    const entry = sorting.value[0]
    if (settings.sortingMode !== 'client' || !entry) return filteredRows.value
    const column = columnsByKey.value.get(entry.id)
    if (!column?.sorter) return filteredRows.value
    const sorter = column.sorter
    const compare =
      typeof sorter === 'function'
        ? sorter
        : (a: Row, b: Row) => compareValues(cellValue(a, column), cellValue(b, column))
    return sortRows(filteredRows.value, compare, entry.desc)
  })

  const total = computed(() => {
    if (serverPaged.value) return usesApi.value ? fetched.total.value : (settings.rowCount ?? sourceRows.value.length)
    return sortedRows.value.length
  })

  const pageRows = computed<Row[]>(() => {
    if (!clientPaged.value) return sortedRows.value
    const { pageIndex, pageSize } = page.value
    return sortedRows.value.slice(pageIndex * pageSize, (pageIndex + 1) * pageSize)
  })

  // Client paging: when the rows or the page size shrink past the current page, show the last page instead.
  watch(
    () => [clientPaged.value, sortedRows.value.length, page.value.pageSize, page.value.pageIndex] as const,
    ([paged, count, size, index]) => {
      if (!paged) return
      const last = lastPageIndex(count, size)
      if (index > last) page.value = { ...page.value, pageIndex: last }
    },
  )

  function toggleSort(key: string): void {
    if (loading.value) return
    sorting.value = nextSorting(sorting.value, key)
    if (clientPaged.value) toFirstPage(page)
  }

  function sortStateOf(key: string): 'ascending' | 'descending' | 'none' {
    const entry = sorting.value[0]
    if (!entry || entry.id !== key) return 'none'
    return entry.desc ? 'descending' : 'ascending'
  }

  return {
    usesApi,
    serverPaged,
    sourceRows,
    filteredRows,
    pageRows,
    total,
    columnsByKey,
    toggleSort,
    sortStateOf,
  }
}
