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

export const TOTAL_REQUIRED_MESSAGE = '服务端分页接口必须返回有效 total'
