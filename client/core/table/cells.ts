// Reading a cell's value from its row and the few rules that turn a column definition into layout.
import type { RowData, TableColumn } from './types'

export const EMPTY_CELL = '—'

function pathOf(column: TableColumn<never>): string[] {
  const index = column.dataIndex ?? column.key
  return Array.isArray(index) ? index : index.split('.')
}

export function cellValue<Row>(row: Row, column: TableColumn<Row>): unknown {
  const path = pathOf(column as TableColumn<never>)
  // A key that contains dots may still name one field of the row.
  if (!Array.isArray(column.dataIndex) && path.length > 1 && row && typeof row === 'object') {
    const whole = (row as RowData)[column.dataIndex ?? column.key]
    if (whole !== undefined) return whole
  }
  let node: unknown = row
  for (const part of path) {
    if (node === null || typeof node !== 'object') return undefined
    node = (node as RowData)[part]
  }
  return node
}

export function isEmptyCell(value: unknown): boolean {
  return value === undefined || value === null || value === ''
}

export function cellText(value: unknown): string {
  return isEmptyCell(value) ? EMPTY_CELL : String(value)
}

export function alignOf(column: TableColumn<never>): 'left' | 'center' | 'right' {
  return column.align ?? (column.key === 'actions' ? 'right' : 'left')
}

/** Width used for layout and pinned offsets: the fixed width, else the minimum, else a default. */
export function layoutWidth(column: TableColumn<never>): number {
  return column.width ?? column.minWidth ?? 120
}
