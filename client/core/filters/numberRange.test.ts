import { describe, expect, it } from 'vitest'
import { parseDate } from '@internationalized/date'
import { parseIsoDate, spanDays } from './dates'
import { checkNumberRange } from './numberRange'
import type { NumberRangeFilterSchema } from './types'

const price: NumberRangeFilterSchema = {
  type: 'number-range',
  fields: ['minPrice', 'maxPrice'],
  min: 0,
  validation: (state) => Number(state.minPrice) <= Number(state.maxPrice) || '最低报价不可大于最高报价',
}

describe('number range check', () => {
  it.each([
    ['only a start', price, '100', '', { ok: true, start: 100, end: undefined }],
    ['only an end', price, '', '5', { ok: true, start: undefined, end: 5 }],
    ['neither', price, ' ', '', { ok: true, start: undefined, end: undefined }],
    ['both in order', price, '1', '9', { ok: true, start: 1, end: 9 }],
    ['start above end', price, '9', '1', { ok: false, message: '最低报价不可大于最高报价' }],
    ['below the minimum', price, '-1', '', { ok: false, message: '请输入 0 ~ +∞ 之间的数字' }],
    [
      'above the maximum',
      { ...price, min: undefined, max: 10 },
      '',
      '11',
      { ok: false, message: '请输入 -∞ ~ 10 之间的数字' },
    ],
    ['not a number', price, 'abc', '', { ok: false, message: '请输入 0 ~ +∞ 之间的数字' }],
    [
      'a rule without a message',
      { ...price, validation: () => false },
      '1',
      '2',
      { ok: false, message: '区间范围无效' },
    ],
  ])('%s', (_name, schema, start, end, expected) => {
    expect(checkNumberRange(schema as NumberRangeFilterSchema, start, end, {})).toEqual(expected)
  })

  it('runs the rule on a copy of the state that holds the new bounds', () => {
    const state = { minPrice: 1, other: 'x' }
    const seen: unknown[] = []
    checkNumberRange({ ...price, validation: (trial) => (seen.push(trial), true) }, '3', '4', state)
    expect(seen).toEqual([{ minPrice: 3, maxPrice: 4, other: 'x' }])
    expect(state).toEqual({ minPrice: 1, other: 'x' })
  })
})

describe('date range helpers', () => {
  it.each([
    ['2026-01-31', 1, 28],
    ['2024-01-15', 1, 31],
    ['2026-03-01', 3, 92],
  ])('from %s, %i months span %i days', (start, months, days) => {
    expect(spanDays(parseDate(start), months)).toBe(days)
  })

  it.each([['2026-13-01'], ['2026/01/01'], [20260101], [undefined]])('%j is no date', (value) => {
    expect(parseIsoDate(value)).toBeUndefined()
  })
})
