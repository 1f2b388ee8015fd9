import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { filterSchames, type FilterControllerOptions } from './controller'
import { displayText, filterLabel } from './display'
import type { FilterItem, FilterOption, FilterSchema } from './types'

vi.mock('@/core/api', () => ({ reportFailure: vi.fn() }))
import { reportFailure } from '@/core/api'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

const games: FilterOption[] = [
  { label: '王者', value: 'g1' },
  { label: '和平', value: 'g2' },
]

const schemas = (): FilterSchema[] => [
  { type: 'input', field: 'q', fixed: true, placeholder: '搜索编号' },
  { type: 'select', field: 'gameId', label: '游戏', options: games },
  { type: 'select', field: 'serverId', label: '区服', dependsOn: 'gameId', options: [{ label: '一区', value: 's1' }] },
  { type: 'select', field: 'zone', label: '大区', dependsOn: 'serverId', options: [] },
  { type: 'number-range', fields: ['minPrice', 'maxPrice'], placeholder: { start: '最低报价', end: '最高报价' } },
  { type: 'select', field: 'tags', label: '标签', multiple: true, options: [{ label: '急售', value: 't1' }] },
]

function controller(options: FilterControllerOptions = {}, list: FilterSchema[] = schemas()) {
  const scope = effectScope()
  const made = scope.run(() => filterSchames(list, options))!
  const item = (key: string) => made.items.value.find((entry) => entry.key === key) as FilterItem
  return { ...made, item, scope }
}

describe('filter controller', () => {
  it('clears dependants recursively on change and names the blocking filter', () => {
    const onSearch = vi.fn()
    const c = controller({ onSearch, initValues: { gameId: 'g1', serverId: 's1', zone: 'z1' } })
    expect(c.blockedBy(c.item('serverId'))).toBeUndefined()
    c.clearItem(c.item('gameId'))
    expect(c.state).toEqual({})
    expect(c.blockedBy(c.item('serverId'))).toBe('游戏')
    expect(c.blockedBy(c.item('zone'))).toBe('区服')
    vi.advanceTimersByTime(300)
    expect(onSearch).toHaveBeenCalledWith({})
  })

  it('debounces the search to one trailing call 300 ms after the last change', () => {
    const onSearch = vi.fn()
    const onChange = vi.fn()
    const c = controller({ onSearch, onChange })
    c.state.q = 'a'
    c.change(c.item('q'))
    vi.advanceTimersByTime(200)
    c.state.q = 'ab'
    c.change(c.item('q'))
    vi.advanceTimersByTime(299)
    expect(onSearch).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(onSearch).toHaveBeenCalledTimes(1)
    expect(onSearch).toHaveBeenCalledWith({ q: 'ab' })
    expect(onChange).toHaveBeenLastCalledWith(c.item('q'), { q: 'ab' })
  })

  it('cleans empty fields from values without touching the state', () => {
    const c = controller()
    Object.assign(c.state, { q: '', gameId: null, tags: [], minPrice: 0, other: '' })
    expect(c.values()).toEqual({ minPrice: 0, other: '' })
    expect(c.state.q).toBe('')
  })

  it.each([
    ['empty equals empty', { q: '' }, { q: undefined }, false],
    ['empty list equals absent', {}, { tags: [] }, false],
    ['changed value', { gameId: 'g1' }, { gameId: 'g2' }, true],
    ['same list', { tags: ['t1'] }, { tags: ['t1'] }, false],
    ['value against empty', {}, { minPrice: 5 }, true],
  ])('dirty: %s', (_name, initValues, change, dirty) => {
    const c = controller({ initValues })
    Object.assign(c.state, change)
    expect(c.dirty()).toBe(dirty)
  })

  it('apply resets to the initial values, then writes the given paths; clearAll returns to them', () => {
    const onClear = vi.fn()
    const onSearch = vi.fn()
    const c = controller({ initValues: { attribute: {}, gameId: 'g1' }, onClear, onSearch })
    c.state.q = 'old'
    c.apply({ serverId: 's1', 'attribute.level': '30' })
    expect(c.state).toEqual({ attribute: { level: '30' }, gameId: 'g1', serverId: 's1' })
    c.clearAll()
    expect(c.state).toEqual({ attribute: {}, gameId: 'g1' })
    expect(onClear).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(300)
    expect(onSearch).toHaveBeenCalledTimes(1)
  })

  it('uses a given state object and merges the initial values into it', () => {
    const state = { gameId: 'g2', attribute: { a: 1 } }
    const c = controller({ state, initValues: { attribute: { b: 2 } } })
    c.state.q = 'x'
    expect(state).toEqual({ gameId: 'g2', attribute: { a: 1, b: 2 }, q: 'x' })
  })
})

describe('option loading', () => {
  it('shows loading while pending, applies after, and keeps options across schema re-renders', async () => {
    let answer!: (options: FilterOption[]) => void
    const loader = vi.fn(() => new Promise<FilterOption[]>((done) => (answer = done)))
    const make = (label: string): FilterSchema[] => [
      {
        type: 'select',
        field: 'gameId',
        label,
        options: loader,
        after: (list) => list.filter((o) => o.value !== 'g2'),
      },
    ]
    const list = ref(make('游戏'))
    const scope = effectScope()
    const c = scope.run(() => filterSchames(list))!
    const item = c.items.value[0]
    expect(item.loading).toBe(true)
    answer(games)
    await vi.runAllTimersAsync()
    expect(item.loading).toBe(false)
    expect(item.options).toEqual([games[0]])

    list.value = make('所属游戏')
    await nextTick()
    expect(c.items.value[0]).toBe(item)
    expect(item.label).toBe('所属游戏')
    expect(loader).toHaveBeenCalledTimes(1)
  })

  it('reports a failed load and leaves the options empty', async () => {
    const failure = new Error('加载失败')
    const c = controller({}, [{ type: 'radio', field: 'kind', options: () => Promise.reject(failure) }])
    await vi.runAllTimersAsync()
    expect(c.item('kind').options).toEqual([])
    expect(c.item('kind').loading).toBe(false)
    expect(reportFailure).toHaveBeenCalledWith(failure)
  })
})

describe('labels and display texts', () => {
  it.each([
    [{ type: 'select', field: 'a', label: '游戏', options: [] }, '游戏'],
    [{ type: 'input', field: 'q', placeholder: '请输入备注' }, '备注'],
    [{ type: 'number-range', fields: ['min', 'max'], placeholder: { start: '请选择最低价' } }, '最低价'],
    [{ type: 'select', field: 'attribute.level', options: [] }, 'attribute'],
    [{ type: 'input' }, 'keyword'],
  ] as [FilterSchema, string][])('%j is labelled %s', (schema, label) => {
    expect(filterLabel(schema)).toBe(label)
  })

  const cascader: FilterSchema = {
    type: 'cascader',
    fields: ['gameId', 'accountType'],
    label: '游戏',
    options: () => [
      { label: '王者', value: 'g1', field: 'gameId', children: [{ label: 'QQ', value: 'qq', field: 'accountType' }] },
    ],
  }

  it.each([
    ['a range with both ends', 'minPrice,maxPrice', { minPrice: 1, maxPrice: 9 }, '1 ~ 9'],
    ['a range with only a start', 'minPrice,maxPrice', { minPrice: 100 }, '≥ 100'],
    ['a range with only an end', 'minPrice,maxPrice', { maxPrice: '50' }, '≤ 50'],
    ['an empty range', 'minPrice,maxPrice', {}, ''],
    ['a select with an unknown value', 'gameId', { gameId: 'g9' }, 'g9'],
    ['a multiple select', 'tags', { tags: ['t1', 'tx'] }, '急售、tx'],
    ['an input', 'q', { q: '  abc' }, '  abc'],
    ['a cascader path', 'gameId,accountType', { gameId: 'g1', accountType: 'qq' }, '王者 / QQ'],
    ['a cascader branch only', 'gameId,accountType', { gameId: 'g1' }, '王者'],
  ])('%s: %s', (_name, key, state, text) => {
    const c = controller({ initValues: state }, [...schemas(), cascader])
    expect(displayText(c.item(key), c.state)).toBe(text)
  })
})
