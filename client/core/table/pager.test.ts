import { describe, expect, it } from 'vitest'
import { lastPageIndex, pageSizeChoices, pagerEntries } from './pager'

const layout = (pages: number, current: number) =>
  pagerEntries(pages, current)
    .map((entry) => (entry.kind === 'page' ? String(entry.page) : '…'))
    .join(' ')

describe('pager buttons', () => {
  it.each([
    [1, 1, '1'],
    [0, 1, '1'],
    [7, 4, '1 2 3 4 5 6 7'],
    [8, 1, '1 2 3 4 5 … 8'],
    [8, 4, '1 2 3 4 5 … 8'],
    [8, 5, '1 … 4 5 6 7 8'],
    [8, 8, '1 … 4 5 6 7 8'],
    [20, 10, '1 … 9 10 11 … 20'],
    [20, 16, '1 … 15 16 17 … 20'],
    [20, 17, '1 … 16 17 18 19 20'],
  ])('%i pages at page %i: %s', (pages, current, expected) => {
    expect(layout(pages, current)).toBe(expected)
  })
})

describe('page sizes and the last page', () => {
  it.each([
    [[20, 50, 100], 10, [10, 20, 50, 100]],
    [[10, 20, 50, 100], 20, [10, 20, 50, 100]],
    [[100, 20, 50], 30, [20, 30, 50, 100]],
  ])('configured %j with current %i offers %j', (configured, current, expected) => {
    expect(pageSizeChoices(configured, current)).toEqual(expected)
  })

  it.each([
    [0, 20, 0],
    [20, 20, 0],
    [21, 20, 1],
    [100, 10, 9],
  ])('total %i at size %i ends at index %i', (total, size, last) => {
    expect(lastPageIndex(total, size)).toBe(last)
  })
})
