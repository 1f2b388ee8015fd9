import { describe, expect, it } from 'vitest'
import { compareValues, nextSorting, sortRows } from './sorting'

describe('default comparison', () => {
  it.each([
    [null, undefined, 0],
    ['', null, 0],
    [null, 'a', -1],
    [0, '', 1],
    [2, 10, -1],
    [10, 2, 1],
    ['2', '10', -1],
    ['账号2', '账号10', -1],
    ['A-9-b', 'A-10-a', -1],
    ['北京', '上海', -1],
    ['安卓', '苹果', -1],
  ])('%j vs %j → %i', (a, b, sign) => {
    expect(Math.sign(compareValues(a, b))).toBe(sign)
  })

  it('sorts stably and reverses for descending, keeping empty values first when ascending', () => {
    const rows = [{ v: '张三' }, { v: '' }, { v: '李四' }, { v: '王五' }, { v: null }]
    const compare = (a: { v: string | null }, b: { v: string | null }) => compareValues(a.v, b.v)
    expect(sortRows(rows, compare, false).map((row) => row.v)).toEqual(['', null, '李四', '王五', '张三'])
    expect(sortRows(rows, compare, true).map((row) => row.v)).toEqual(['张三', '王五', '李四', '', null])
  })
})

describe('header sort cycle', () => {
  it('goes none → ascending → descending → none, and starts over on another column', () => {
    const asc = nextSorting([], 'price')
    expect(asc).toEqual([{ id: 'price', desc: false }])
    const desc = nextSorting(asc, 'price')
    expect(desc).toEqual([{ id: 'price', desc: true }])
    expect(nextSorting(desc, 'price')).toEqual([])
    expect(nextSorting(desc, 'number')).toEqual([{ id: 'number', desc: false }])
  })
})
