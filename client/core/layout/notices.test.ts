import { describe, expect, it } from 'vitest'
import type { Notice } from './api'
import { appendPage, bellLabel, countText, dayLabel, groupByDay, relativeTime, activeTodoCount } from './notices'

// Local times; the fake clock is 2026-03-15 14:30:00.
const now = new Date(2026, 2, 15, 14, 30, 0)
const at = (...parts: [number, number, number, number?, number?, number?]) =>
  new Date(parts[0], parts[1], parts[2], parts[3] ?? 0, parts[4] ?? 0, parts[5] ?? 0)

describe('notice times', () => {
  it.each([
    [at(2026, 2, 15, 14, 29, 31), '刚刚'],
    [at(2026, 2, 15, 14, 29, 0), '1 分钟前'],
    [at(2026, 2, 15, 13, 30, 1), '59 分钟前'],
    [at(2026, 2, 15, 13, 30, 0), '1 小时前'],
    [at(2026, 2, 15, 0, 0, 0), '14 小时前'],
    [at(2026, 2, 14, 23, 50, 0), '23:50'],
    [at(2025, 11, 31, 8, 5, 0), '08:05'],
    // a clock running behind the service's: never "-1 分钟前"
    [at(2026, 2, 15, 14, 35, 0), '14:35'],
  ])('%s reads %s', (when, text) => {
    expect(relativeTime(when, now)).toBe(text)
  })

  it.each([
    [at(2026, 2, 15, 0, 0, 0), '今天'],
    [at(2026, 2, 14, 23, 59, 59), '昨天'],
    [at(2026, 2, 13, 12), '3月13日'],
    [at(2026, 0, 1), '1月1日'],
    [at(2025, 11, 31), '2025年12月31日'],
  ])('%s is grouped under %s', (when, label) => {
    expect(dayLabel(when, now)).toBe(label)
  })

  it('counts "yesterday" across a month boundary', () => {
    expect(dayLabel(at(2026, 1, 28, 9), at(2026, 2, 1, 9))).toBe('昨天')
  })
})

const notice = (id: string, createdAt: Date): Notice => ({
  id,
  kind: 'report',
  title: id,
  createdAt: createdAt.toISOString(),
})

describe('notice lists', () => {
  it('groups consecutive items by day in list order', () => {
    const groups = groupByDay(
      [
        notice('a', at(2026, 2, 15, 9)),
        notice('b', at(2026, 2, 15, 1)),
        notice('c', at(2026, 2, 14, 22)),
        notice('d', at(2026, 1, 2)),
      ],
      now,
    )
    expect(groups.map((group) => [group.label, group.items.map((item) => item.id)])).toEqual([
      ['今天', ['a', 'b']],
      ['昨天', ['c']],
      ['2月2日', ['d']],
    ])
  })

  it('never repeats an item that a later page sends again (a new notice shifted the pages)', () => {
    const first = [notice('n3', now), notice('n2', now)]
    expect(appendPage(first, [notice('n2', now), notice('n1', now), notice('n1', now)]).map((item) => item.id)).toEqual(
      ['n3', 'n2', 'n1'],
    )
  })
})

describe('bell', () => {
  it.each([
    [10, 3, '13', '通知，10 条未读，3 项待办'],
    [120, 0, '99+', '通知，120 条未读，0 项待办'],
    [97, 3, '99+', '通知，97 条未读，3 项待办'],
    [0, 0, '0', '通知'],
  ])('%i unread and %i to-dos: badge %s, name %s', (unread, todos, badge, name) => {
    expect(countText(unread + todos)).toBe(badge)
    expect(bellLabel(unread, todos)).toBe(name)
  })

  it('counts only to-dos with a count above zero', () => {
    const todos = [1, 0, 5, -1, 2].map((count, index) => ({ key: `k${index}`, label: '', count, path: '/' }))
    expect(activeTodoCount(todos)).toBe(3)
  })
})
