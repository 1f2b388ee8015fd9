import { describe, expect, it } from 'vitest'
import { changeBadge, formatDateTime, formatFigure, formatValue, type ValueKind } from './format'

describe('the value formatter', () => {
  it.each<[unknown, ValueKind, string]>([
    [12.5, 'money', '¥12.50'],
    ['12.5', 'money', '¥12.50'],
    [1234567.891, 'money', '¥1,234,567.89'],
    ['-8', 'money', '¥-8.00'],
    [0, 'money', '¥0.00'],
    [0.1234, 'rate', '12.34%'],
    [1, 'rate', '100.00%'],
    [0.00005, 'rate', '0.01%'],
    [3, 'days', '3.0'],
    [2.25, 'days', '2.3'],
    [12345, 'count', '12,345'],
    [1234.5, 'count', '1,234.5'],
    [null, 'money', '—'],
    [undefined, 'rate', '—'],
    ['', 'count', '—'],
    [null, 'days', '—'],
    ['待定', 'money', '待定'],
    [Number.NaN, 'count', 'NaN'],
  ])('%s as %s → %s', (value, kind, shown) => {
    expect(formatValue(value, kind)).toBe(shown)
  })

  it('shows the unit after a value and leaves it out without one', () => {
    expect(formatFigure(12, 'count', '个')).toBe('12个')
    expect(formatFigure(null, 'count', '个')).toBe('—')
    expect(formatFigure(1.5, 'days', '天')).toBe('1.5天')
  })
})

describe('the period change rule', () => {
  it.each<[string, unknown, unknown, ValueKind, boolean, ReturnType<typeof changeBadge>]>([
    ['a rise', 120, 100, 'money', false, { text: '+20.0%', trend: 1, tone: 'green' }],
    ['a fall', 80, 100, 'count', false, { text: '-20.0%', trend: -1, tone: 'pink' }],
    ['no change', 100, 100, 'count', false, { text: '+0.0%', trend: 0, tone: 'grey' }],
    ['against a negative previous value', -50, -100, 'money', false, { text: '+50.0%', trend: 1, tone: 'green' }],
    ['decimal strings', '12.50', '10', 'money', false, { text: '+25.0%', trend: 1, tone: 'green' }],
    ['an inverse figure rising is pink', 120, 100, 'money', true, { text: '+20.0%', trend: 1, tone: 'pink' }],
    ['an inverse figure falling is green', 80, 100, 'money', true, { text: '-20.0%', trend: -1, tone: 'green' }],
    ['previous 0 gives no badge', 5, 0, 'count', false, null],
    ['previous 0 for money gives no badge', 5, 0, 'money', false, null],
    ['previous 0 for days gives no badge', 5, 0, 'days', false, null],
    ['a rate against 0 reads in points', 0.125, 0, 'rate', false, { text: '+12.50 个百分点', trend: 1, tone: 'green' }],
    ['a falling rate', 0.1, 0.2, 'rate', false, { text: '-10.00 个百分点', trend: -1, tone: 'pink' }],
    ['an equal rate', 0.3, 0.3, 'rate', false, { text: '+0.00 个百分点', trend: 0, tone: 'grey' }],
    ['a missing current value', null, 10, 'count', false, null],
    ['a previous value that is not a number', 10, '—', 'count', false, null],
  ])('%s', (_name, current, previous, kind, inverse, badge) => {
    expect(changeBadge(current, previous, kind, { inverse })).toEqual(badge)
  })
})

describe('times', () => {
  it('shows ISO times in the Chinese locale and "—" for none', () => {
    expect(formatDateTime('2026-03-04T05:06:07Z')).toMatch(/^2026\/03\/04 \d{2}:06:07$/)
    expect(formatDateTime(null)).toBe('—')
    expect(formatDateTime('not a time')).toBe('not a time')
  })
})
