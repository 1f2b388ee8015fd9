// Client-side sorting: the default comparison (empty first, numbers numerically, text in Chinese collation with
// digit runs read as numbers) and the header's none → ascending → descending → none cycle.

export interface SortEntry {
  id: string
  desc: boolean
}

const collator = new Intl.Collator('zh-CN', { numeric: true, sensitivity: 'variant' })

function isEmpty(value: unknown): boolean {
  return value === undefined || value === null || value === ''
}

export function compareValues(a: unknown, b: unknown): number {
  const emptyA = isEmpty(a)
  const emptyB = isEmpty(b)
  if (emptyA || emptyB) return emptyA === emptyB ? 0 : emptyA ? -1 : 1
  if (typeof a === 'number' && typeof b === 'number') return a === b ? 0 : a < b ? -1 : 1
  if (a instanceof Date && b instanceof Date) return a.getTime() - b.getTime()
  return collator.compare(String(a), String(b))
}

/** A stable sorted copy; descending reverses the comparison. */
export function sortRows<Row>(rows: readonly Row[], compare: (a: Row, b: Row) => number, desc: boolean): Row[] {
  const sign = desc ? -1 : 1
  return rows
    .map((row, index) => ({ row, index }))
    .sort((x, y) => sign * compare(x.row, y.row) || x.index - y.index)
    .map((entry) => entry.row)
}

export function nextSorting(current: readonly SortEntry[], columnKey: string): SortEntry[] {
  const entry = current[0]
  if (!entry || entry.id !== columnKey) return [{ id: columnKey, desc: false }]
  if (!entry.desc) return [{ id: columnKey, desc: true }]
  return []
}
