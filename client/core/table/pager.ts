// Page arithmetic of the pager: which page buttons to show and which page sizes to offer.

export type PagerEntry = { kind: 'page'; page: number } | { kind: 'gap'; key: string }

/** Page buttons for `pageCount` pages with 1-based `current`: all up to 7, else first, last and a window. */
export function pagerEntries(pageCount: number, current: number): PagerEntry[] {
  const total = Math.max(1, pageCount)
  const page = (n: number): PagerEntry => ({ kind: 'page', page: n })
  const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => page(from + i))
  if (total <= 7) return range(1, total)
  if (current <= 4) return [...range(1, 5), { kind: 'gap', key: 'end' }, page(total)]
  if (current >= total - 3) return [page(1), { kind: 'gap', key: 'start' }, ...range(total - 4, total)]
  return [
    page(1),
    { kind: 'gap', key: 'start' },
    ...range(current - 1, current + 1),
    { kind: 'gap', key: 'end' },
    page(total),
  ]
}

/** The configured sizes plus the current one, without repeats, ascending. */
export function pageSizeChoices(configured: readonly number[], current: number): number[] {
  return [...new Set([...configured, current])].sort((a, b) => a - b)
}

export function pageCountOf(total: number, pageSize: number): number {
  return pageSize > 0 ? Math.ceil(Math.max(0, total) / pageSize) : 0
}

/** The 0-based index of the last page; 0 when there are no rows. */
export function lastPageIndex(total: number, pageSize: number): number {
  return Math.max(0, pageCountOf(total, pageSize) - 1)
}
