import { describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useIdentityStore } from '@/core/session'
import { readAnswer } from '@/core/api'
import { savedViewList } from './api'

const readViews = (answer: unknown) => readAnswer(savedViewList, answer)
import { newViewId } from './ids'
import { cutName, firstMatchingView, nameProblem, suggestViewName, viewMatches } from './matching'
import type { SavedView } from './types'
import { useAccountViewsStore } from './store'
import { addView, moveWithinTab, removeView, updateView } from './viewList'

const view = (id: string, tab: string, name = id, extra: Partial<SavedView> = {}): SavedView => ({
  id,
  name,
  tab,
  filters: {},
  ...extra,
})

describe('view ids', () => {
  it('are the time in base 36 followed by 6 random base-36 characters', () => {
    const values = [0, 0.999, 0.5, 0.1, 0.03, 0.97]
    let i = 0
    const id = newViewId(1_700_000_000_000, () => values[i++])
    expect(id).toBe(`${(1_700_000_000_000).toString(36)}0zi31y`)
    expect(newViewId()).toMatch(/^[0-9a-z]{8,9}[0-9a-z]{6}$/)
  })
})

describe('editing the list', () => {
  const list = [view('a', 'manage', '急售'), view('b', 'recovery', '急售'), view('c', 'manage', '高价')]

  it('overwrites a same-named view of the same tab in place, keeping its id and position', () => {
    const { list: next, id } = addView(
      list,
      'manage',
      { name: ' 急售 ', filters: { q: '1' }, columns: ['price'] },
      () => 'new',
    )
    expect(id).toBe('a')
    expect(next.map((v) => v.id)).toEqual(['a', 'b', 'c'])
    expect(next[0]).toEqual({ id: 'a', name: '急售', tab: 'manage', filters: { q: '1' }, columns: ['price'] })
    expect(next[1]).toBe(list[1])
  })

  it('appends a new view with a fresh id, never one already taken, and drops columns when none are given', () => {
    const ids = ['a', 'a', 'z']
    const { list: next, id } = addView(
      [{ ...list[0], columns: ['x'] }, ...list.slice(1)],
      'recovery',
      { name: '新的', filters: {} },
      () => ids.shift()!,
    )
    expect(id).toBe('z')
    expect(next.at(-1)).toEqual({ id: 'z', name: '新的', tab: 'recovery', filters: {} })
    const overwritten = addView(next, 'manage', { name: '急售', filters: {} }, () => 'n').list[0]
    expect(overwritten.columns).toBeUndefined()
  })

  it('updates and removes by id', () => {
    expect(updateView(list, 'c', { name: '  低价 ', columns: ['a'] })[2]).toEqual({
      ...list[2],
      name: '低价',
      columns: ['a'],
    })
    expect(removeView(list, 'b').map((v) => v.id)).toEqual(['a', 'c'])
  })

  it.each([
    [0, 2, ['m2', 'r1', 'm3', 'r2', 'm1']],
    [2, 0, ['m3', 'r1', 'm1', 'r2', 'm2']],
    [1, 1, ['m1', 'r1', 'm2', 'r2', 'm3']],
    [0, 9, ['m1', 'r1', 'm2', 'r2', 'm3']],
  ])('moving manage view %i to %i keeps the other tab in place', (from, to, expected) => {
    const mixed = [
      view('m1', 'manage'),
      view('r1', 'recovery'),
      view('m2', 'manage'),
      view('r2', 'recovery'),
      view('m3', 'manage'),
    ]
    expect(moveWithinTab(mixed, 'manage', from, to).map((v) => v.id)).toEqual(expected)
  })
})

describe('matching', () => {
  const saved = view('a', 'manage', 'x', { filters: { gameId: 'g1', statuses: '待上架', sortBy: 'price' } })

  it.each([
    ['the same filters in another order', { statuses: '待上架', gameId: 'g1' }, [], true],
    ['a different sort', { gameId: 'g1', statuses: '待上架', sortBy: 'createdAt', sortOrder: 'asc' }, [], true],
    ['an empty extra value', { gameId: 'g1', statuses: '待上架', q: '' }, [], true],
    ['an extra filter', { gameId: 'g1', statuses: '待上架', q: '1' }, [], false],
    ['another value', { gameId: 'g2', statuses: '待上架' }, [], false],
  ])('a view without columns matches %s on filters alone: %s', (_name, filters, columns, expected) => {
    expect(viewMatches(saved, filters, columns)).toBe(expected)
  })

  it('compares the visible columns as a set when the view has them', () => {
    const withColumns = { ...saved, columns: ['number', 'price'] }
    const filters = { gameId: 'g1', statuses: '待上架' }
    expect(viewMatches(withColumns, filters, ['price', 'number'])).toBe(true)
    expect(viewMatches(withColumns, filters, ['price', 'number', 'game'])).toBe(false)
    expect(firstMatchingView([withColumns, saved], filters, ['game'])).toBe(saved)
  })
})

describe('names', () => {
  const tabViews = [view('a', 'manage', '急售'), view('b', 'manage', '高价')]

  it.each([
    ['  ', 'save', undefined, '请填写名称'],
    ['一二三四五六七八九十一二三四五六七八九十', 'save', undefined, undefined],
    ['一二三四五六七八九十一二三四五六七八九十一', 'save', undefined, '最多 20 个字'],
    ['急售', 'save', undefined, undefined],
    ['急售', 'rename', 'b', '已有同名的常用筛选'],
    [' 急售 ', 'rename', 'a', undefined],
  ] as const)('%j when %s → %s', (name, mode, selfId, problem) => {
    expect(nameProblem(name, mode, tabViews, selfId)).toBe(problem)
  })

  it('suggests the display texts joined, cut to 20 characters by the popover', () => {
    expect(suggestViewName(['王者 / QQ', '', '≥ 100'])).toBe('王者 / QQ · ≥ 100')
    expect(suggestViewName([])).toBe('常用筛选')
    expect(cutName('一二三四五六七八九十一二三四五六七八九十一二')).toHaveLength(20)
  })
})

describe('reading the service answer', () => {
  it('keeps well-formed views and drops the rest', () => {
    expect(
      readViews({
        views: [
          { id: 'a', name: 'x', tab: 'manage', filters: { q: '1' }, columns: ['price', 3] },
          { id: 'b', name: 'y', tab: 'manage', filters: { q: 1 } },
          { id: 'c', name: 'z', tab: 'manage' },
          null,
        ],
      }),
    ).toEqual([{ id: 'a', name: 'x', tab: 'manage', filters: { q: '1' }, columns: ['price'] }])
    expect(readViews({ views: 'nope' })).toEqual([])
    expect(readViews({})).toEqual([])
  })
})

describe('the saved-view store', () => {
  it('forgets the views when another user takes the seat', () => {
    setActivePinia(createPinia())
    const identity = useIdentityStore()
    identity.apply({ username: 'li', isAdmin: true, roles: [], actorId: 'a1' })
    const store = useAccountViewsStore()
    store.views = [view('a', 'manage')]
    identity.apply({ username: 'li', isAdmin: true, roles: [], actorId: 'a1', displayName: '李' })
    expect(store.views).toHaveLength(1)
    identity.apply({ username: 'wang', isAdmin: false, roles: [], actorId: 'a2' })
    expect(store.views).toEqual([])
  })
})
