// Row selection: the header checkbox of the page, one checkbox per row, changes computed on a copy and guarded by
// the page's `beforeSelectionChange` (only the newest of overlapping changes lands), and the selection of a page
// dropped when the page changes (scope "page").
import { computed, ref, watch, type Ref } from 'vue'
import { createRequestCounter } from '@/core/remote'
import type { Settings, TableState } from './state'
import type { SelectionState } from './types'

export interface SelectionRows<Row> {
  sourceRows: Ref<Row[]>
  filteredRows: Ref<Row[]>
  pageRows: Ref<Row[]>
}

export function useTableSelection<Row>(
  settings: Settings<Row>,
  state: TableState,
  rows: SelectionRows<Row>,
  onError: (error: unknown) => void,
) {
  const { selection, page, loading, error } = state
  const applying = ref(false)
  const changes = createRequestCounter()

  const keyOf = (row: Row, index: number): string => (settings.rowKey ? settings.rowKey(row) : String(index))
  const canSelect = (row: Row): boolean =>
    typeof settings.selectable === 'function' ? settings.selectable(row) : settings.selectable === true

  async function applySelection(next: SelectionState): Promise<void> {
    const ticket = changes.next()
    const previous = selection.value
    if (!settings.beforeSelectionChange) {
      selection.value = next
      return
    }
    applying.value = true
    try {
      await settings.beforeSelectionChange(next, previous)
      if (changes.isLatest(ticket)) selection.value = next
    } catch (failure) {
      if (changes.isLatest(ticket)) onError(failure)
    } finally {
      if (changes.isLatest(ticket)) applying.value = false
    }
  }

  const pageSelectableKeys = computed(() =>
    rows.pageRows.value.flatMap((row, index) => (canSelect(row) ? [keyOf(row, index)] : [])),
  )
  const pageSelectedCount = computed(() => pageSelectableKeys.value.filter((key) => selection.value[key]).length)
  const allPageSelected = computed(
    () => pageSelectableKeys.value.length > 0 && pageSelectedCount.value === pageSelectableKeys.value.length,
  )
  const somePageSelected = computed(() => pageSelectedCount.value > 0 && !allPageSelected.value)
  const headerDisabled = computed(
    () => loading.value || error.value || applying.value || pageSelectableKeys.value.length === 0,
  )

  function toggleAllOnPage(): void {
    const next: SelectionState = { ...selection.value }
    if (allPageSelected.value) for (const key of pageSelectableKeys.value) delete next[key]
    else for (const key of pageSelectableKeys.value) next[key] = true
    void applySelection(next)
  }

  function toggleRow(key: string, checked: boolean): void {
    const next: SelectionState = { ...selection.value }
    if (checked) next[key] = true
    else delete next[key]
    void applySelection(next)
  }

  const selectedRows = computed<Row[]>(() => {
    const chosen = selection.value
    const candidates = settings.selectionScope === 'all' ? rows.filteredRows.value : rows.pageRows.value
    return candidates.filter((row, index) => chosen[keyOf(row, index)])
  })
  const selectedCount = computed(() => Object.keys(selection.value).length)

  function resetSelection(): void {
    changes.cancel()
    applying.value = false
    if (Object.keys(selection.value).length > 0) selection.value = {}
  }

  watch(
    () => [page.value.pageIndex, page.value.pageSize],
    () => {
      if (settings.selectionScope === 'page') resetSelection()
    },
  )
  watch(rows.sourceRows, () => {
    if (settings.selectionScope !== 'page') return
    const present = new Set(rows.pageRows.value.map((row, index) => keyOf(row, index)))
    const kept = Object.keys(selection.value).filter((key) => present.has(key))
    if (kept.length !== Object.keys(selection.value).length)
      selection.value = Object.fromEntries(kept.map((key) => [key, true])) as SelectionState
  })

  return {
    keyOf,
    canSelect,
    applying,
    allPageSelected,
    somePageSelected,
    headerDisabled,
    toggleAllOnPage,
    toggleRow,
    selectedRows,
    selectedCount,
    resetSelection,
    applySelection,
  }
}
