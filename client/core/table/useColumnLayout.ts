// Column layout: the headless table (visibility, pinning, sizes, row identity) turned into one layout per visible
// column (alignment, sticky offsets, the shadow of a pinned edge while the body is scrolled), and the widths that
// let a fixed table layout skip measuring cells.
import { computed, ref, type Ref } from 'vue'
import {
  columnPinningFeature,
  columnSizingFeature,
  columnVisibilityFeature,
  rowSelectionFeature,
  tableFeatures,
  useTable,
  type ColumnDef,
} from '@tanstack/vue-table'
import { alignOf, cellValue, layoutWidth } from './cells'
import { UNHIDEABLE_COLUMNS } from './columnVisibility'
import type { Settings, TableState } from './state'
import { SELECTION_COLUMN_WIDTH, type SelectionState, type TableColumn } from './types'

export const SELECT_COLUMN = '__select'

export interface ColumnLayout<Row> {
  key: string
  column: TableColumn<Row> | undefined
  align: 'left' | 'center' | 'right'
  pinned: 'start' | 'end' | false
  edge: 'start' | 'end' | undefined
  style: Record<string, string>
  sortable: boolean
}

export interface LayoutRows<Row> {
  pageRows: Ref<Row[]>
  columnsByKey: Ref<Map<string, TableColumn<Row>>>
  keyOf: (row: Row, index: number) => string
  canSelect: (row: Row) => boolean
  applySelection: (next: SelectionState) => void
}

export function useColumnLayout<Row extends object>(settings: Settings<Row>, state: TableState, rows: LayoutRows<Row>) {
  const { visibility, pinning, selection } = state
  const features = tableFeatures({
    columnVisibilityFeature,
    columnPinningFeature,
    columnSizingFeature,
    rowSelectionFeature,
  })

  const columnDefs = computed<ColumnDef<typeof features, Row>[]>(() => {
    const defs: ColumnDef<typeof features, Row>[] = settings.columns.map((column) => ({
      id: column.key,
      accessorFn: (row: Row) => cellValue(row, column),
      header: column.title,
      size: layoutWidth(column as TableColumn<never>),
      enableHiding: !UNHIDEABLE_COLUMNS.includes(column.key),
    }))
    if (settings.selectable !== false) defs.unshift({ id: SELECT_COLUMN, size: SELECTION_COLUMN_WIDTH, header: '' })
    return defs
  })

  // The actions column is always pinned right; the checkbox column always leads on the left.
  const pinningState = computed(() => {
    const keys = new Set(settings.columns.map((column) => column.key))
    const start = [
      ...(settings.selectable !== false ? [SELECT_COLUMN] : []),
      ...(pinning.value.left ?? []),
      ...settings.columns.filter((column) => column.fixed === 'left').map((column) => column.key),
    ]
    const end = [
      ...(pinning.value.right ?? []),
      ...settings.columns.filter((column) => column.fixed === 'right').map((column) => column.key),
    ].filter((key) => key !== 'actions')
    if (keys.has('actions')) end.push('actions')
    const known = (key: string) => key === SELECT_COLUMN || keys.has(key)
    const startKeys = [...new Set(start.filter(known))]
    return { start: startKeys, end: [...new Set(end.filter((key) => known(key) && !startKeys.includes(key)))] }
  })

  const tableState = computed(() => ({
    columnVisibility: { ...visibility.value, ...Object.fromEntries(UNHIDEABLE_COLUMNS.map((key) => [key, true])) },
    columnPinning: pinningState.value,
    rowSelection: selection.value,
  }))

  const table = useTable({
    features,
    data: rows.pageRows as unknown as Ref<Row[]>,
    columns: columnDefs as unknown as Ref<ColumnDef<typeof features, Row>[]>,
    state: tableState,
    getRowId: (row: Row, index: number) => rows.keyOf(row, index),
    enableRowSelection: (row) => rows.canSelect(row.original),
    enableRowRangeSelection: false,
    onRowSelectionChange: (updater) =>
      rows.applySelection(typeof updater === 'function' ? updater(selection.value) : updater),
  })

  const layouts = computed<ColumnLayout<Row>[]>(() => {
    void tableState.value
    const start = table.getStartVisibleLeafColumns()
    const center = table.getCenterVisibleLeafColumns()
    const end = table.getEndVisibleLeafColumns()
    const lastStart = start.at(-1)?.id
    const firstEnd = end[0]?.id
    return [...start, ...center, ...end].map((leaf) => {
      const column = rows.columnsByKey.value.get(leaf.id)
      const pinned = leaf.getIsPinned()
      const width = leaf.getSize()
      const style: Record<string, string> = {}
      if (column?.width !== undefined || leaf.id === SELECT_COLUMN) style.width = `${width}px`
      if (column?.minWidth !== undefined || column?.width !== undefined || leaf.id === SELECT_COLUMN)
        style.minWidth = `${column?.minWidth ?? width}px`
      if (pinned === 'start')
        Object.assign(style, { left: `${leaf.getStart('start')}px`, width: `${width}px`, minWidth: `${width}px` })
      if (pinned === 'end')
        Object.assign(style, { right: `${leaf.getAfter('end')}px`, width: `${width}px`, minWidth: `${width}px` })
      return {
        key: leaf.id,
        column,
        align: column ? alignOf(column as TableColumn<never>) : 'left',
        pinned,
        edge:
          leaf.id === lastStart && pinned === 'start'
            ? 'start'
            : leaf.id === firstEnd && pinned === 'end'
              ? 'end'
              : undefined,
        style,
        sortable: Boolean(column?.sorter) && settings.sortingMode !== 'none',
      }
    })
  })
  // A fixed table layout sizes columns from these widths instead of measuring every cell, which keeps a page of
  // hundreds of rows quick to lay out; columns without a width share what is left.
  const tableWidth = computed(() =>
    layouts.value.reduce(
      (sum, layout) => sum + (Number.parseFloat(layout.style.width ?? layout.style.minWidth ?? '') || 120),
      0,
    ),
  )
  const dataLayouts = computed(() => layouts.value.filter((layout) => layout.key !== SELECT_COLUMN))
  const selectLayout = computed(() => layouts.value.find((layout) => layout.key === SELECT_COLUMN))
  const columnCount = computed(() => layouts.value.length || 1)

  const tableRows = computed(() => {
    void rows.pageRows.value
    return table.getRowModel().rows
  })

  // The pinned edges cast a shadow on the side content is hidden under.
  const scrolledStart = ref(false)
  const scrolledEnd = ref(false)
  function onScroll(event: Event): void {
    const box = event.target as HTMLElement
    scrolledStart.value = box.scrollLeft > 1
    scrolledEnd.value = box.scrollWidth - box.clientWidth - box.scrollLeft > 1
  }

  function cellClass(layout: ColumnLayout<Row>, header: boolean): string[] {
    const classes = [layout.align === 'right' ? 'text-right' : layout.align === 'center' ? 'text-center' : 'text-left']
    if (layout.pinned) classes.push('sticky', header ? 'z-30' : 'z-10', header ? 'bg-surface-muted' : 'bg-inherit')
    if (layout.edge === 'start' && scrolledStart.value) classes.push('shadow-[4px_0_6px_-4px_rgba(15,23,42,0.25)]')
    if (layout.edge === 'end' && scrolledEnd.value) classes.push('shadow-[-4px_0_6px_-4px_rgba(15,23,42,0.25)]')
    return classes
  }

  // Computed once per column rather than once per cell: a long page has thousands of cells.
  const bodyCellClasses = computed(() =>
    Object.fromEntries(
      layouts.value.map((layout) => [layout.key, ['border-b border-border px-3 py-2', ...cellClass(layout, false)]]),
    ),
  )

  return {
    layouts,
    dataLayouts,
    selectLayout,
    columnCount,
    tableWidth,
    tableRows,
    cellClass,
    bodyCellClasses,
    onScroll,
  }
}
