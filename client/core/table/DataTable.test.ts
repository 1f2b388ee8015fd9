import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { computed, defineComponent, h, KeepAlive, nextTick, provide, ref, type Component } from 'vue'
import type { RouteLocationNormalizedLoaded } from 'vue-router'
import { keptPageKey } from '@/core/layout/keptPage'
import { accessibilityProblems } from '../testing/axe'
import DataTable from './DataTable.vue'
import type { FetchResult, PageState, QueryParams, SelectionState, TableColumn } from './types'

vi.mock('@/core/api', async (original) => ({ ...(await original<object>()), reportFailure: vi.fn() }))
import { reportFailure } from '@/core/api'

interface Account {
  id: string
  number: string
  price?: number | string | null
}

const columns: TableColumn<Account>[] = [
  { key: 'number', title: '编号', sorter: true },
  { key: 'price', title: '报价', sorter: true },
]
const rowKey = (row: Account) => row.id
const rowLabel = (row: Account) => row.number

function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((done, fail) => {
    resolve = done
    reject = fail
  })
  return { promise, resolve, reject }
}

function accounts(count: number, offset = 0): Account[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `a${offset + i}`,
    number: `NO-${offset + i}`,
    price: offset + i,
  }))
}

function bodyTexts(wrapper: VueWrapper): string[] {
  return wrapper.findAll('tbody tr').map((row) =>
    row
      .findAll('td')
      .map((cell) => cell.text())
      .join('|'),
  )
}

function pageButtons(wrapper: VueWrapper): string[] {
  return wrapper.findAll('nav[aria-label="表格分页"] button[aria-label^="第"]').map((b) => b.text())
}

/** A server-paged table whose fetch function answers from `pages` (one deferred per call) or from `answer`. */
function serverTable(
  fetcher: (query: QueryParams) => Promise<FetchResult<Account>>,
  extra: Record<string, unknown> = {},
) {
  const page = ref<PageState>({ pageIndex: 0, pageSize: 10 })
  const params = ref<QueryParams>({})
  const wrapper = mount(DataTable<Account>, {
    props: {
      columns,
      rowKey,
      api: fetcher,
      paginationMode: 'server',
      page: page.value,
      'onUpdate:page': (next: PageState) => {
        page.value = next
        void wrapper.setProps({ page: next })
      },
      params: params.value,
      'onUpdate:params': (next: QueryParams) => (params.value = next),
      ...extra,
    },
  })
  return { wrapper, page }
}

describe('DataTable with rows given directly', () => {
  it('renders cells, empty values as a dash, and the empty text without rows', async () => {
    const wrapper = mount(DataTable<Account>, {
      props: { columns, data: [{ id: '1', number: 'A1', price: null }], rowKey },
    })
    expect(wrapper.get('table').attributes('aria-label')).toBe('数据列表')
    expect(bodyTexts(wrapper)).toEqual(['A1|—'])
    await wrapper.setProps({ data: [], emptyText: '没有账号' })
    expect(wrapper.get('tbody').text()).toBe('没有账号')
  })

  it('prefers a page renderer, then ellipsis, then the plain value', () => {
    const wrapper = mount(DataTable<Account>, {
      props: {
        columns: [
          { key: 'number', title: '编号', format: 'ellipsis' },
          { key: 'price', title: '报价' },
        ],
        data: [{ id: '1', number: 'A1', price: 5 }],
      },
      slots: { price: ({ value }: { value: unknown }) => h('b', `¥${String(value)}`) },
    })
    expect(wrapper.get('tbody td span.truncate').text()).toBe('A1')
    expect(wrapper.get('tbody td b').text()).toBe('¥5')
  })

  it('pages client-side and moves to the last page when the rows shrink', async () => {
    const wrapper = mount(DataTable<Account>, {
      props: { columns, rowKey, data: accounts(45), page: { pageIndex: 4, pageSize: 10 } },
    })
    expect(bodyTexts(wrapper)).toHaveLength(5)
    expect(wrapper.text()).toContain('共45条')
    await wrapper.setProps({ data: accounts(25) })
    const update = wrapper.emitted('update:page')?.at(-1)?.[0] as PageState
    expect(update).toEqual({ pageIndex: 2, pageSize: 10 })
  })

  it('emits retry from the error state and rowDblclick from a row', async () => {
    const wrapper = mount(DataTable<Account>, { props: { columns, rowKey, data: accounts(1), error: true } })
    expect(wrapper.text()).toContain('暂时无法加载数据')
    await wrapper.get('tbody button').trigger('click')
    expect(wrapper.emitted('retry')).toHaveLength(1)
    await wrapper.setProps({ error: false })
    await wrapper.get('tbody tr').trigger('dblclick')
    expect(wrapper.emitted('rowDblclick')?.[0]).toEqual([accounts(1)[0]])
  })
})

describe('client sorting from the header', () => {
  const data: Account[] = [
    { id: '1', number: '账号10', price: 30 },
    { id: '2', number: '账号2', price: null },
    { id: '3', number: '账号1', price: 7 },
  ]

  it('cycles none → ascending → descending → none with the sort state on the header', async () => {
    const wrapper = mount(DataTable<Account>, {
      props: { columns, rowKey, data, 'onUpdate:sorting': (s: unknown) => wrapper.setProps({ sorting: s as never }) },
    })
    const header = () => wrapper.findAll('th')[0]
    const numbers = () => bodyTexts(wrapper).map((row) => row.split('|')[0])
    expect(header().attributes('aria-sort')).toBe('none')
    await header().get('button').trigger('click')
    expect(header().attributes('aria-sort')).toBe('ascending')
    expect(numbers()).toEqual(['账号1', '账号2', '账号10'])
    await header().get('button').trigger('click')
    expect(header().attributes('aria-sort')).toBe('descending')
    expect(numbers()).toEqual(['账号10', '账号2', '账号1'])
    await header().get('button').trigger('click')
    expect(header().attributes('aria-sort')).toBe('none')
    expect(numbers()).toEqual(['账号10', '账号2', '账号1'])
  })

  it('puts empty values first, uses a column comparator, ignores clicks while loading and returns to page 1', async () => {
    const byLength: TableColumn<Account> = {
      key: 'number',
      title: '编号',
      sorter: (a, b) => a.number.length - b.number.length,
    }
    const wrapper = mount(DataTable<Account>, {
      props: {
        columns: [byLength, columns[1]],
        rowKey,
        data,
        sorting: [{ id: 'price', desc: false }],
        page: { pageIndex: 1, pageSize: 2 },
      },
    })
    expect(bodyTexts(wrapper)).toEqual(['账号10|30'])
    await wrapper.setProps({ page: { pageIndex: 0, pageSize: 10 } })
    expect(bodyTexts(wrapper).map((row) => row.split('|')[1])).toEqual(['—', '7', '30'])
    await wrapper.setProps({ sorting: [{ id: 'number', desc: true }] })
    expect(bodyTexts(wrapper)[0]).toBe('账号10|30')

    await wrapper.setProps({ loading: true })
    await wrapper.findAll('th')[1].get('button').trigger('click')
    expect(wrapper.emitted('update:sorting')).toBeUndefined()

    await wrapper.setProps({ loading: false, page: { pageIndex: 1, pageSize: 2 } })
    await wrapper.findAll('th')[1].get('button').trigger('click')
    expect(wrapper.emitted('update:sorting')?.at(-1)).toEqual([[{ id: 'price', desc: false }]])
    expect(wrapper.emitted('update:page')?.at(-1)).toEqual([{ pageIndex: 0, pageSize: 2 }])
  })
})

describe('server-paged fetching', () => {
  it.each([
    ['missing', undefined],
    ['negative', -1],
    ['not a number', Number.NaN],
    ['text', '12'],
  ])('a %s total shows the error state and the message', async (_name, total) => {
    const fetcher = vi.fn(async () => ({ items: accounts(2), total }) as FetchResult<Account>)
    const { wrapper } = serverTable(fetcher)
    await flushPromises()
    expect(wrapper.text()).toContain('暂时无法加载数据')
    expect(wrapper.emitted('update:error')?.at(-1)).toEqual([true])
    expect(vi.mocked(reportFailure).mock.calls.at(-1)?.[0]).toMatchObject({
      message: '服务端分页接口必须返回有效 total',
    })
    expect(wrapper.emitted('loaded')).toBeUndefined()
  })

  it('sends params with page and pageSize, passes the whole response on and shows the total', async () => {
    const fetcher = vi.fn(async () => ({ items: accounts(10), total: 35, stats: { cost: '1.00' } }))
    const { wrapper } = serverTable(fetcher, { params: { q: 'x' } })
    await flushPromises()
    expect(fetcher).toHaveBeenCalledWith({ q: 'x', page: 1, pageSize: 10 })
    expect(wrapper.emitted('loaded')?.[0]?.[0]).toMatchObject({ total: 35, stats: { cost: '1.00' } })
    expect(wrapper.text()).toContain('共35条')
    expect(pageButtons(wrapper)).toEqual(['1', '2', '3', '4'])
  })

  it('moves to the new last page when the total shrinks instead of showing an empty page', async () => {
    const fetcher = vi.fn(async (query: QueryParams) =>
      query.page === 3 ? { items: [], total: 15 } : { items: accounts(5, 10), total: 15 },
    )
    const { wrapper, page } = serverTable(fetcher, { page: { pageIndex: 2, pageSize: 10 } })
    await flushPromises()
    expect(page.value.pageIndex).toBe(1)
    expect(fetcher.mock.calls.map(([query]) => query.page)).toEqual([3, 2])
    expect(bodyTexts(wrapper)).toHaveLength(5)
    expect(wrapper.emitted('loaded')).toHaveLength(1)
  })

  it('discards a late page-3 answer after a filter change and returns to page 1', async () => {
    const answers: ReturnType<typeof deferred<FetchResult<Account>>>[] = []
    const fetcher = vi.fn((_query: QueryParams) => {
      const answer = deferred<FetchResult<Account>>()
      answers.push(answer)
      return answer.promise
    })
    const { wrapper, page } = serverTable(fetcher, { page: { pageIndex: 2, pageSize: 10 } })
    await wrapper.setProps({ params: { q: '新条件' } })
    await nextTick()
    expect(page.value.pageIndex).toBe(0)
    expect(fetcher.mock.calls.at(-1)?.[0]).toEqual({ q: '新条件', page: 1, pageSize: 10 })

    answers.at(-1)!.resolve({ items: accounts(1, 100), total: 1 })
    await flushPromises()
    answers[0].resolve({ items: accounts(10, 20), total: 40 })
    await flushPromises()
    expect(bodyTexts(wrapper)).toEqual(['NO-100|100'])
    expect(wrapper.text()).toContain('共1条')
    expect(wrapper.emitted('loaded')).toHaveLength(1)
  })

  it('refetches on a new requestKey and ignores answers after it is destroyed', async () => {
    const answers: ReturnType<typeof deferred<FetchResult<Account>>>[] = []
    const fetcher = vi.fn(() => {
      const answer = deferred<FetchResult<Account>>()
      answers.push(answer)
      return answer.promise
    })
    const onLoaded = vi.fn()
    const onLoading = vi.fn()
    const { wrapper } = serverTable(fetcher, { onLoaded, 'onUpdate:loading': onLoading })
    await wrapper.setProps({ requestKey: 1 })
    expect(fetcher).toHaveBeenCalledTimes(2)
    const before = onLoading.mock.calls.length
    wrapper.unmount()
    answers[1].resolve({ items: accounts(1), total: 1 })
    await flushPromises()
    expect(onLoading).toHaveBeenCalledTimes(before)
    expect(onLoaded).not.toHaveBeenCalled()
  })

  it('keeps the rows empty with a retry that fetches again after a failure', async () => {
    const failure = Object.assign(new Error('服务暂不可用'), { code: 'UNAVAILABLE' })
    const fetcher = vi
      .fn<(query: QueryParams) => Promise<FetchResult<Account>>>()
      .mockRejectedValueOnce(failure)
      .mockResolvedValue({ items: accounts(2), total: 2 })
    const { wrapper } = serverTable(fetcher)
    await flushPromises()
    expect(reportFailure).toHaveBeenCalledWith(failure)
    expect(wrapper.text()).toContain('共0条')
    await wrapper.get('tbody button').trigger('click')
    await flushPromises()
    expect(bodyTexts(wrapper)).toHaveLength(2)
    expect(wrapper.emitted('update:error')?.at(-1)).toEqual([false])
  })
})

describe('server sorting', () => {
  it('sends the sort as sortBy and sortOrder, back on page 1, and drops both when the sort is cleared', async () => {
    const fetcher = vi.fn(async (_query: QueryParams) => ({ items: accounts(10), total: 40 }))
    const sorting = ref<{ id: string; desc: boolean }[]>([])
    const { wrapper, page } = serverTable(fetcher, {
      sortingMode: 'server',
      page: { pageIndex: 2, pageSize: 10 },
      sorting: sorting.value,
      'onUpdate:sorting': (next: { id: string; desc: boolean }[]) => {
        sorting.value = next
        void wrapper.setProps({ sorting: next })
      },
    })
    await flushPromises()
    expect(fetcher.mock.calls.at(-1)?.[0]).toEqual({ page: 3, pageSize: 10 })

    const header = () => wrapper.get('th[aria-sort] button')
    await header().trigger('click')
    await flushPromises()
    expect(page.value.pageIndex).toBe(0)
    expect(fetcher.mock.calls.at(-1)?.[0]).toEqual({ sortBy: 'number', sortOrder: 'asc', page: 1, pageSize: 10 })
    // the service sorted the page: the rows stay in the order they came
    expect(bodyTexts(wrapper)[0]).toBe('NO-0|0')

    await header().trigger('click')
    await flushPromises()
    expect(fetcher.mock.calls.at(-1)?.[0]).toEqual({ sortBy: 'number', sortOrder: 'desc', page: 1, pageSize: 10 })
    expect(bodyTexts(wrapper)[0]).toBe('NO-0|0')

    await header().trigger('click')
    await flushPromises()
    expect(fetcher.mock.calls.at(-1)?.[0]).toEqual({ page: 1, pageSize: 10 })
  })
})

describe('a table on a kept page', () => {
  const Other = defineComponent({ setup: () => () => h('p', '别的页面') })
  // The layout keeps pages alive behind v-show and tells them through the kept-page context; KeepAlive is the other way.
  const hosts = {
    'the layout': (page: Component) =>
      defineComponent({
        props: { showTable: Boolean },
        setup(props) {
          const active = computed(() => props.showTable)
          provide(keptPageKey, { active, route: {} as RouteLocationNormalizedLoaded })
          return () => h('div', [h(page)])
        },
      }),
    KeepAlive: (page: Component) =>
      defineComponent({
        props: { showTable: Boolean },
        setup: (props) => () => h(KeepAlive, null, [props.showTable ? h(page, { key: 'p' }) : h(Other, { key: 'o' })]),
      }),
  }

  it.each(Object.keys(hosts) as (keyof typeof hosts)[])(
    'behind %s it makes no request while hidden and clears and refetches when shown again',
    async (kind) => {
      let counter = 0
      const fetcher = vi.fn(async () => ({ items: accounts(1, ++counter * 10), total: 1 }))
      const params = ref<QueryParams>({})
      const Page = defineComponent({
        setup: () => () =>
          h(DataTable<Account>, { columns, rowKey, api: fetcher, paginationMode: 'server', params: params.value }),
      })
      const wrapper = mount(hosts[kind](Page), { props: { showTable: true } })
      await flushPromises()
      expect(fetcher).toHaveBeenCalledTimes(1)
      expect(bodyTexts(wrapper)).toEqual(['NO-10|10'])

      await wrapper.setProps({ showTable: false })
      params.value = { q: '后台改的' }
      await flushPromises()
      expect(fetcher).toHaveBeenCalledTimes(1)

      await wrapper.setProps({ showTable: true })
      expect(bodyTexts(wrapper)).not.toContain('NO-10|10')
      await flushPromises()
      expect(fetcher).toHaveBeenCalledTimes(2)
      expect(bodyTexts(wrapper)).toEqual(['NO-20|20'])
    },
  )
})

describe('the pager', () => {
  it.each([
    [4, ['1', '2', '3', '4', '5', '8']],
    [5, ['1', '4', '5', '6', '7', '8']],
  ])('with 8 pages at page %i shows %j with the current one marked', (current, expected) => {
    const wrapper = mount(DataTable<Account>, {
      props: { columns, rowKey, data: accounts(80), page: { pageIndex: current - 1, pageSize: 10 } },
    })
    expect(pageButtons(wrapper)).toEqual(expected)
    expect(wrapper.get('[aria-current="page"]').attributes('aria-label')).toBe(`第 ${current} 页`)
    expect(wrapper.findAll('nav span[aria-hidden="true"]')).toHaveLength(1)
  })

  it('offers the configured sizes plus the current one and returns to page 1 on a new size', async () => {
    const wrapper = mount(DataTable<Account>, {
      props: { columns, rowKey, data: accounts(80), pageSizes: [20, 50, 100], page: { pageIndex: 3, pageSize: 10 } },
    })
    const picker = wrapper.get('select[aria-label="每页条数"]')
    expect(picker.findAll('option').map((o) => o.text())).toEqual(['10 条/页', '20 条/页', '50 条/页', '100 条/页'])
    await picker.setValue('50')
    expect(wrapper.emitted('update:page')?.at(-1)).toEqual([{ pageIndex: 0, pageSize: 50 }])
  })

  it('is disabled while loading and absent without pagination', async () => {
    const wrapper = mount(DataTable<Account>, { props: { columns, rowKey, data: accounts(30), loading: true } })
    expect(wrapper.get('button[aria-label="下一页"]').attributes('disabled')).toBeDefined()
    await wrapper.setProps({ paginationMode: 'none' })
    expect(wrapper.find('nav[aria-label="表格分页"]').exists()).toBe(false)
  })
})

describe('selection', () => {
  function selectable(extra: Record<string, unknown> = {}, attachTo?: HTMLElement) {
    const wrapper = mount(DataTable<Account>, {
      attachTo,
      props: {
        columns,
        rowKey,
        rowLabel,
        data: accounts(25),
        page: { pageIndex: 0, pageSize: 10 },
        selectable: (row: Account) => row.id !== 'a1',
        'onUpdate:selection': (next: SelectionState) => wrapper.setProps({ selection: next }),
        ...extra,
      },
    })
    return wrapper
  }
  const header = (wrapper: VueWrapper) => wrapper.get('input[aria-label="全选当前页"]').element as HTMLInputElement

  it('labels row checkboxes, disables rejected rows and shows the header as indeterminate or on', async () => {
    const wrapper = selectable({}, document.body)
    expect(wrapper.get('input[aria-label="选择NO-1"]').attributes('disabled')).toBeDefined()
    expect(await accessibilityProblems(wrapper.element)).toEqual([])
    await wrapper.get('input[aria-label="选择NO-0"]').setValue(true)
    expect(wrapper.props('selection')).toEqual({ a0: true })
    expect(header(wrapper).indeterminate).toBe(true)
    expect(wrapper.get('tbody tr').attributes('aria-selected')).toBe('true')

    await wrapper.get('input[aria-label="全选当前页"]').trigger('change')
    expect(Object.keys(wrapper.props('selection') ?? {})).toHaveLength(9)
    expect(header(wrapper).checked).toBe(true)
    expect(header(wrapper).indeterminate).toBe(false)
    await wrapper.get('input[aria-label="全选当前页"]').trigger('change')
    expect(wrapper.props('selection')).toEqual({})
  })

  it.each([
    ['page', {}],
    ['all', { a3: true, a12: true }],
  ])('with scope %s a page change leaves %j', async (scope, expected) => {
    const wrapper = selectable({ selectionScope: scope, selection: { a3: true, a12: true } })
    await wrapper.setProps({ page: { pageIndex: 1, pageSize: 10 } })
    expect(wrapper.props('selection')).toEqual(expected)
  })

  it('drops keys that vanish from new data in page scope', async () => {
    const wrapper = selectable({ selection: { a2: true, a3: true } })
    await wrapper.setProps({ data: accounts(25).filter((row) => row.id !== 'a3') })
    expect(wrapper.props('selection')).toEqual({ a2: true })
  })

  it('emits the batch option with the selected rows', async () => {
    const wrapper = selectable(
      {
        selection: { a2: true },
        batchOptions: [{ key: 'delist', label: '批量下架' }],
      },
      document.body,
    )
    expect(wrapper.text()).toContain('已选 1 条')
    const trigger = wrapper.findAll('button').find((b) => b.text().includes('批量操作'))!
    await trigger.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    const item = [...document.querySelectorAll('[role="menuitem"]')].find((el) => el.textContent?.includes('批量下架'))
    ;(item as HTMLElement).click()
    await flushPromises()
    expect(wrapper.emitted('batch')?.[0]).toEqual(['delist', [accounts(25)[2]]])
  })

  it('lets only the newest of overlapping guarded changes land and reports a rejected one', async () => {
    const gates: ReturnType<typeof deferred<void>>[] = []
    const beforeSelectionChange = vi.fn(() => {
      const gate = deferred<void>()
      gates.push(gate)
      return gate.promise
    })
    const wrapper = selectable({ beforeSelectionChange })
    await wrapper.get('input[aria-label="选择NO-0"]').setValue(true)
    expect(wrapper.get('button[aria-label="下一页"]').attributes('disabled')).toBeDefined()
    await wrapper.get('input[aria-label="选择NO-2"]').setValue(true)
    gates[1].resolve()
    await flushPromises()
    gates[0].resolve()
    await flushPromises()
    expect(wrapper.props('selection')).toEqual({ a2: true })

    await wrapper.get('input[aria-label="选择NO-3"]').setValue(true)
    const refusal = new Error('所选账号已变更')
    gates[2].reject(refusal)
    await flushPromises()
    expect(wrapper.props('selection')).toEqual({ a2: true })
    expect(wrapper.emitted('selectionError')?.[0]).toEqual([refusal])
  })
})

describe('a long page', () => {
  it('keeps only a slice of the rows in the document while selection and the count cover the whole page', async () => {
    // happy-dom lays nothing out; give every box the height of a screen so the table has a view to fill.
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(800)
    const wrapper = mount(DataTable<Account>, {
      props: {
        columns,
        rowKey,
        rowLabel,
        selectable: true,
        data: accounts(500),
        page: { pageIndex: 0, pageSize: 500 },
        'onUpdate:selection': (next: SelectionState) => wrapper.setProps({ selection: next }),
      },
    })
    await flushPromises()
    const rendered = wrapper.findAll('tbody tr[data-index]')
    expect(rendered.length).toBeGreaterThan(0)
    expect(rendered.length).toBeLessThan(100)
    expect(wrapper.get('table').attributes('aria-rowcount')).toBe('501')
    expect(rendered[0].attributes('aria-rowindex')).toBe('2')
    await wrapper.get('input[aria-label="全选当前页"]').trigger('change')
    expect(Object.keys(wrapper.props('selection') ?? {})).toHaveLength(500)
  })
})

describe('column visibility', () => {
  it('hides columns by the visibility map but never number or actions', () => {
    const wrapper = mount(DataTable<Account>, {
      props: {
        columns: [
          { key: 'number', title: '编号' },
          { key: 'price', title: '报价' },
          { key: 'game', title: '游戏' },
          { key: 'actions', title: '操作' },
        ],
        visibility: { number: false, price: false, actions: false },
        rowKey,
        data: accounts(1),
      },
    })
    expect(wrapper.findAll('thead th').map((th) => th.text())).toEqual(['编号', '游戏', '操作'])
  })
})

describe('pinned columns', () => {
  it('offsets left-pinned columns after the checkbox column and pins actions right', () => {
    const wrapper = mount(DataTable<Account>, {
      props: {
        columns: [
          { key: 'number', title: '编号', width: 100, fixed: 'left' },
          { key: 'price', title: '报价', width: 80 },
          { key: 'actions', title: '操作', width: 60 },
        ],
        pinning: { left: ['price'] },
        rowKey,
        selectable: true,
        data: accounts(1),
      },
    })
    const headers = wrapper.findAll('thead th')
    expect(headers.map((th) => th.text())).toEqual(['', '报价', '编号', '操作'])
    expect(headers.map((th) => (th.element as HTMLElement).style.left)).toEqual(['0px', '40px', '120px', ''])
    expect((headers[3].element as HTMLElement).style.right).toBe('0px')
    expect(headers[3].classes()).toContain('text-right')
  })
})
