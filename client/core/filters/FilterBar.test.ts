import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h, nextTick } from 'vue'
import { accessibilityProblems } from '../testing/axe'
import FilterBar from './FilterBar.vue'
import { filterSchames, type FilterController } from './controller'
import type { FilterOption, FilterSchema } from './types'

vi.mock('@/core/api', () => ({ reportFailure: vi.fn() }))

const many = (n: number): FilterOption[] =>
  Array.from({ length: n }, (_, i) => ({ label: `选项${i + 1}`, value: `o${i + 1}` }))

const baseSchemas = (): FilterSchema[] => [
  {
    type: 'radio',
    field: 'kind',
    label: '类型',
    options: [
      { label: '个人', value: 'p' },
      { label: '企业', value: 'c' },
    ],
  },
  { type: 'input', field: 'q', fixed: true, event: 'input', placeholder: '搜索编号、手机号' },
  {
    type: 'cascader',
    fields: ['gameId', 'accountType'],
    label: '游戏',
    options: () => [
      {
        label: '王者',
        value: 'g1',
        field: 'gameId',
        children: [
          { label: 'QQ', value: 'qq', field: 'accountType' },
          { label: '微信', value: 'wx', field: 'accountType', selectable: false },
        ],
      },
      {
        label: '和平',
        value: 'g2',
        field: 'gameId',
        selectable: false,
        children: [{ label: 'QQ', value: 'qq', field: 'accountType' }],
      },
    ],
  },
  { type: 'select', field: 'serverId', label: '区服', dependsOn: 'gameId', options: many(3) },
  {
    type: 'number-range',
    fields: ['minPrice', 'maxPrice'],
    label: '报价',
    min: 0,
    placeholder: { start: '最低报价', end: '最高报价' },
    validation: (s) => Number(s.minPrice) <= Number(s.maxPrice) || '最低报价不可大于最高报价',
  },
  {
    type: 'select',
    field: 'channel',
    label: '收号渠道',
    more: true,
    options: many(9),
    action: { label: '管理标签和渠道', onSelect: vi.fn() },
  },
  { type: 'select', field: 'tags', label: '账号标签', more: true, multiple: true, options: many(2) },
  { type: 'select', field: 'empty', label: '空列表', more: true, options: [] },
  { type: 'select', field: 'hasPhone', label: '有无绑定手机', more: true, options: many(2) },
  { type: 'input', field: 'codes', label: '平台商品编号', placeholder: '可粘贴多个编号' },
  { type: 'date-range', fields: ['createdFrom', 'createdTo'], label: '创建时间', months: 3 },
]

let onSearch: ReturnType<typeof vi.fn<(values: Record<string, unknown>) => void>>

function mountBar(schemas: FilterSchema[] = baseSchemas(), extra: Record<string, unknown> = {}) {
  let controller!: FilterController
  const Host = defineComponent({
    setup() {
      controller = filterSchames(schemas, { onSearch, initValues: { kind: 'p' } })
      return () => h(FilterBar, { controller, ...extra })
    },
  })
  const wrapper = mount(Host, { attachTo: document.body })
  return { wrapper, controller }
}

async function waitForBody<T extends Element>(find: () => T | null | undefined): Promise<T> {
  return vi.waitFor(() => {
    const found = find()
    if (!found) throw new Error('not rendered yet')
    return found
  })
}
const popup = () => waitForBody(() => document.querySelector<HTMLElement>('[role="dialog"]'))
const byText = (selector: string, text: string) =>
  [...document.querySelectorAll<HTMLElement>(selector)].find((el) => el.textContent?.trim() === text)
const chip = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim().startsWith(label))!

beforeEach(() => {
  onSearch = vi.fn<(values: Record<string, unknown>) => void>()
})

describe('FilterBar layout', () => {
  it('renders tabs, the search box, chips, the sheet button and 清空 only while dirty', async () => {
    const { wrapper, controller } = mountBar()
    expect(wrapper.get('[role="tablist"]').attributes('aria-label')).toBe('类型')
    expect(wrapper.findAll('[role="tab"]').map((t) => t.text())).toEqual(['全部', '个人', '企业'])
    expect(wrapper.get('input[type="search"]').attributes('placeholder')).toBe('搜索编号、手机号')
    const chips = ['游戏', '区服', '报价', '平台商品编号', '创建时间']
    for (const label of chips) expect(chip(label)).toBeDefined()
    expect(chip('收号渠道')).toBeUndefined()
    expect(wrapper.find('button[aria-label="筛选"]').exists()).toBe(true)
    expect(wrapper.text()).not.toContain('清空')

    controller.state.minPrice = 5
    await nextTick()
    expect(chip('报价').textContent?.trim()).toBe('报价：≥ 5')
    await byText('button', '清空')!.click()
    await nextTick()
    expect(controller.state).toEqual({ kind: 'p' })
  })

  it('searches while typing after 300 ms and clears the box with 清除', async () => {
    vi.useFakeTimers()
    try {
      const { wrapper } = mountBar()
      await wrapper.get('input[type="search"]').setValue('138')
      vi.advanceTimersByTime(299)
      expect(onSearch).not.toHaveBeenCalled()
      vi.advanceTimersByTime(1)
      expect(onSearch).toHaveBeenLastCalledWith({ kind: 'p', q: '138' })
      await wrapper.get('button[aria-label="清除"]').trigger('click')
      vi.advanceTimersByTime(300)
      expect(onSearch).toHaveBeenLastCalledWith({ kind: 'p' })
    } finally {
      vi.useRealTimers()
    }
  })

  it('writes the chosen tab value', async () => {
    const { wrapper, controller } = mountBar()
    const tab = wrapper.findAll('[role="tab"]')[2]
    await tab.trigger('mousedown', { button: 0 })
    await tab.trigger('focus')
    expect(controller.state.kind).toBe('c')
  })
})

describe('chips and dependants', () => {
  it('clearing a depended-on filter clears its dependants, which then name what to choose first', async () => {
    const { controller } = mountBar()
    Object.assign(controller.state, { gameId: 'g1', accountType: 'qq', serverId: 'o2' })
    await nextTick()
    expect(chip('游戏').textContent?.trim()).toBe('游戏：王者 / QQ')
    expect(chip('区服').textContent?.trim()).toBe('区服：选项2')
    ;(document.querySelector('button[aria-label="清除游戏"]') as HTMLButtonElement).click()
    await nextTick()
    expect(controller.state.serverId).toBeUndefined()
    const blocked = chip('区服')
    expect(blocked.disabled).toBe(true)
    expect(blocked.parentElement?.getAttribute('aria-label')).toBe('区服，请先选择游戏')
    expect(document.querySelector('button[aria-label="清除区服"]')).toBeNull()
  })
})

describe('editors', () => {
  it('a number range with only a start reads ≥ a; a failing rule shows its message and stores nothing', async () => {
    const { controller } = mountBar()
    chip('报价').click()
    const dialog = await popup()
    expect(await accessibilityProblems(dialog)).toEqual([])
    const [start, end] = [...dialog.querySelectorAll<HTMLInputElement>('input')]
    expect(start.getAttribute('aria-label')).toBe('最低报价')

    start.value = '900'
    start.dispatchEvent(new Event('input'))
    end.value = '100'
    end.dispatchEvent(new Event('input'))
    byText('button', '确定')!.click()
    await nextTick()
    expect(dialog.querySelector('[role="alert"]')?.textContent).toBe('最低报价不可大于最高报价')
    expect(controller.state.minPrice).toBeUndefined()

    end.value = ''
    end.dispatchEvent(new Event('input'))
    start.value = '-3'
    start.dispatchEvent(new Event('input'))
    byText('button', '确定')!.click()
    await nextTick()
    expect(dialog.querySelector('[role="alert"]')?.textContent).toBe('请输入 0 ~ +∞ 之间的数字')

    start.value = '100'
    start.dispatchEvent(new Event('input'))
    byText('button', '确定')!.click()
    await flushPromises()
    expect(controller.state).toMatchObject({ minPrice: 100 })
    expect(chip('报价').textContent?.trim()).toBe('报价：≥ 100')
  })

  it('a text editor stores the trimmed text and an empty one clears', async () => {
    const { controller } = mountBar()
    chip('平台商品编号').click()
    const dialog = await popup()
    const box = dialog.querySelector('input') as HTMLInputElement
    box.value = '  A1 B2 '
    box.dispatchEvent(new Event('input'))
    byText('button', '确定')!.click()
    await flushPromises()
    expect(controller.state.codes).toBe('A1 B2')
    expect(document.querySelector('[role="dialog"]')).toBeNull()
  })

  it('a single select stores the pick and closes; a short list has no search box', async () => {
    const { controller } = mountBar()
    controller.state.gameId = 'g1'
    await nextTick()
    chip('区服').click()
    const dialog = await popup()
    expect(dialog.querySelector('input[aria-label="搜索"]')).toBeNull()
    const option = [...dialog.querySelectorAll<HTMLElement>('[role="option"]')].find((o) =>
      o.textContent?.includes('选项3'),
    )!
    option.click()
    await flushPromises()
    expect(controller.state.serverId).toBe('o3')
    expect(document.querySelector('[role="dialog"]')).toBeNull()
  })
})

describe('more editors', () => {
  it('a long list is searchable, a multiple select toggles and stays open, and the action closes and runs', async () => {
    const schemas = baseSchemas()
    const { wrapper, controller } = mountBar(schemas)
    await wrapper.get('button[aria-label="筛选"]').trigger('click')
    const sheet = await popup()
    ;(sheet.querySelector('button[aria-label="账号标签：不限"]') as HTMLButtonElement).click()
    const listOf = async (label: string) =>
      waitForBody(() => document.querySelector<HTMLElement>(`[role="group"][aria-label="${label}"]`))
    let list = await listOf('账号标签')
    const options = () => [...list.querySelectorAll<HTMLElement>('[role="option"]')]
    options()[0].click()
    await nextTick()
    options()[1].click()
    await nextTick()
    expect(controller.state.tags).toEqual(['o1', 'o2'])
    options()[0].click()
    await nextTick()
    expect(controller.state.tags).toEqual(['o2'])
    expect(document.querySelector('[role="group"][aria-label="账号标签"]')).not.toBeNull()

    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
    ;(sheet.querySelector('button[aria-label="收号渠道：不限"]') as HTMLButtonElement).click()
    list = await listOf('收号渠道')
    const search = list.querySelector<HTMLInputElement>('input[aria-label="搜索"]')!
    search.value = '选项9'
    search.dispatchEvent(new Event('input'))
    await nextTick()
    expect(options().map((o) => o.textContent?.trim())).toEqual(['选项9'])
    search.value = '没有'
    search.dispatchEvent(new Event('input'))
    await nextTick()
    expect(list.textContent).toContain('暂无选项')
    byText('button', '管理标签和渠道')!.click()
    await flushPromises()
    const channel = schemas.find((schema) => schema.label === '收号渠道')
    expect(channel?.type === 'select' && vi.mocked(channel.action!.onSelect)).toHaveBeenCalledTimes(1)
    expect(document.querySelector('[role="group"][aria-label="收号渠道"]')).toBeNull()
  })

  it('a cascader offers 全部{label} for selectable branches and writes the picked path', async () => {
    const { controller } = mountBar()
    Object.assign(controller.state, { accountType: 'stale' })
    const trigger = chip('游戏')
    trigger.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    const menu = await waitForBody(() => document.querySelector<HTMLElement>('[role="menu"]'))
    const items = [...menu.querySelectorAll<HTMLElement>('[role="menuitem"]')]
    expect(items.map((i) => i.textContent?.trim())).toEqual(['王者', '和平'])
    items[0].focus()
    items[0].dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }))
    const sub = await waitForBody(() => document.querySelectorAll<HTMLElement>('[role="menu"]')[1])
    const subItems = [...sub.querySelectorAll<HTMLElement>('[role="menuitem"]')]
    expect(subItems.map((i) => i.textContent?.trim())).toEqual(['全部王者', 'QQ', '微信'])
    expect(subItems[2].hasAttribute('data-disabled')).toBe(true)
    subItems[0].click()
    await flushPromises()
    expect(controller.state).toMatchObject({ gameId: 'g1' })
    expect(controller.state.accountType).toBeUndefined()
  })

  it('a date range shows a Monday-first two-month calendar, limits the span and stores ISO dates', async () => {
    const schemas: FilterSchema[] = [
      { type: 'date-range', fields: ['from', 'to'], label: '创建时间', months: 1, placeholder: { start: '起始日' } },
    ]
    const { controller } = mountBar(schemas)
    chip('创建时间').click()
    const dialog = await popup()
    expect(dialog.textContent).toContain('起始日')
    expect(dialog.textContent).toContain('结束日期')
    expect(dialog.textContent).toContain('最长 1 个月')
    const grids = () => dialog.querySelectorAll('table')
    expect(grids()).toHaveLength(2)
    expect(grids()[0].querySelector('th')?.textContent?.trim()).toBe('一')
    const day = (grid: Element, n: number) =>
      [...grid.querySelectorAll<HTMLElement>('[data-reka-calendar-cell-trigger]')].find(
        (cell) => !cell.hasAttribute('data-outside-view') && cell.textContent?.trim() === String(n),
      )!
    day(grids()[0], 1).click()
    await nextTick()
    expect(day(grids()[1], 28).hasAttribute('data-disabled')).toBe(true)
    expect(day(grids()[1], 1).hasAttribute('data-disabled')).toBe(false)
    // A pointer passes over the end day before pressing it, as it does for a person.
    day(grids()[0], 10).dispatchEvent(new MouseEvent('mouseenter'))
    await nextTick()
    day(grids()[0], 10).click()
    await flushPromises()
    expect(controller.state.from).toMatch(/^\d{4}-\d{2}-01$/)
    expect(controller.state.to).toMatch(/^\d{4}-\d{2}-10$/)
    expect(chip('创建时间').textContent).toContain(' ~ ')
  })
})

describe('the filter sheet', () => {
  it('groups filters, counts the set ones, searches by label above 8 filters and clears the search on close', async () => {
    const { wrapper, controller } = mountBar(baseSchemas(), { total: 42 })
    Object.assign(controller.state, { tags: ['o1'], minPrice: 1 })
    await nextTick()
    const trigger = wrapper.get('button[aria-label="筛选，已设置 2 项"]')
    await trigger.trigger('click')
    const sheet = await popup()
    expect(sheet.querySelector('h2')?.textContent).toBe('筛选')
    expect(sheet.getAttribute('aria-describedby')).toBeTruthy()
    expect(document.getElementById(sheet.getAttribute('aria-describedby')!)?.textContent).toBe(
      '设置全部筛选条件，改动立即生效',
    )
    expect([...sheet.querySelectorAll('section')].map((s) => s.getAttribute('aria-label'))).toEqual([
      '常用',
      '更多条件',
    ])
    expect(sheet.querySelector('button[aria-label="区服：请先选择游戏"]')).not.toBeNull()
    expect(sheet.querySelector('button[aria-label="账号标签：选项1"]')).not.toBeNull()
    expect(sheet.querySelector('button[aria-label="收号渠道：不限"]')).not.toBeNull()
    expect(byText('button', '查看 42 个结果')).toBeDefined()
    expect(await accessibilityProblems(sheet)).toEqual([])

    const search = sheet.querySelector<HTMLInputElement>('input[aria-label="搜索条件名"]')!
    search.value = '不存在'
    search.dispatchEvent(new Event('input'))
    await nextTick()
    expect(sheet.textContent).toContain('没有匹配的条件')
    search.value = '标签'
    search.dispatchEvent(new Event('input'))
    await nextTick()
    expect([...sheet.querySelectorAll('section span.w-24')].map((s) => s.textContent)).toEqual(['账号标签'])

    byText('button', '清空')!.click()
    await nextTick()
    expect(controller.state).toEqual({ kind: 'p' })
    expect((byText('button', '清空') as HTMLButtonElement).disabled).toBe(true)

    byText('button', '查看 42 个结果')!.click()
    await flushPromises()
    await trigger.trigger('click')
    const again = await popup()
    expect(again.querySelector<HTMLInputElement>('input[aria-label="搜索条件名"]')!.value).toBe('')
  })
})
