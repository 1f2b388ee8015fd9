// The declarative column definitions and settings that pages hand to DataTable.
import type { SortEntry } from './sorting'

export type RowData = Record<string, unknown>

export interface TableColumn<Row = RowData> {
  /** Unique key; `actions` is always pinned right and right-aligned. */
  key: string
  title: string
  /** Path into the row for the cell value; defaults to `key`. A dotted text or a list of segments. */
  dataIndex?: string | string[]
  /** Fixed width in px; also the minimum unless `minWidth` is given. */
  width?: number
  minWidth?: number
  fixed?: 'left' | 'right'
  align?: 'left' | 'center' | 'right'
  /** Sortable; a comparator replaces the default comparison in client sorting. */
  sorter?: boolean | ((a: Row, b: Row) => number)
  /** One-line clipping with the full text on hover when the page supplies no renderer. */
  format?: 'ellipsis'
}

export type QueryParams = Record<string, unknown>

export interface FetchResult<Row = RowData> {
  items: Row[]
  total?: number
  [extra: string]: unknown
}

export type FetchFunction<Row = RowData> = (query: QueryParams) => Promise<FetchResult<Row>>

export type Mode = 'client' | 'server' | 'none'

export interface PageState {
  pageIndex: number
  pageSize: number
}

export type SortingState = SortEntry[]
export type SelectionState = Record<string, true>
export type VisibilityState = Record<string, boolean>

export interface PinningState {
  left?: string[]
  right?: string[]
}

export interface BatchOption {
  key: string
  label: string
  variant?: 'default' | 'danger'
  disabled?: boolean
}

export const DEFAULT_PAGE_SIZES: readonly number[] = [10, 20, 50, 100]
export const SELECTION_COLUMN_WIDTH = 40

/** The settings a page gives `DataTable` (its props). */
export interface TableSettings<Row> {
  columns: TableColumn<Row>[]
  /** Rows given directly; otherwise `api` fetches them. */
  data?: Row[]
  api?: FetchFunction<Row>
  pagination?: boolean
  paginationMode?: Mode
  /** In server mode the sort travels as `sortBy` (the column key) and `sortOrder` ("asc" or "desc"). */
  sortingMode?: Mode
  rowKey?: (row: Row) => string
  /** Short text naming a row in its checkbox's accessible name. */
  rowLabel?: (row: Row) => string
  /** Total in server-paged mode when rows are given directly. */
  rowCount?: number
  pageSizes?: readonly number[]
  emptyText?: string
  label?: string
  selectable?: boolean | ((row: Row) => boolean)
  selectionScope?: 'page' | 'all'
  batchOptions?: BatchOption[]
  filterRows?: (rows: Row[], params: QueryParams) => Row[]
  /** Changing it forces a refetch. */
  requestKey?: unknown
  /** Runs before a selection change is adopted; throwing rejects the change (reported as `selectionError`). */
  beforeSelectionChange?: (next: SelectionState, previous: SelectionState) => void | Promise<void>
}
