import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h, nextTick, reactive } from 'vue'
import { VueDraggable } from 'vue-draggable-plus'
import { DialogHost } from '@/core/dialogs'
import { accessibilityProblems } from '../testing/axe'
import AccountSavedFilters from './AccountSavedFilters.vue'
import type { SavedView } from './types'

// The service's saved-view endpoint, as far as this component can tell: it stores the list it is sent.
const service = vi.hoisted(() => ({
  views: [] as SavedView[],
  puts: [] as SavedView[][],
  failPut: false,
  /** Every PUT, refused ones included. */
  attempts: 0,
}))
// Calls are answered here, and read with the reader each call names, as the real client does.
vi.mock('@/core/api', async (original) => {
  const actual = await original<typeof import('@/core/api')>()
  type Options = { read: import('@/core/api').Reader<unknown> }
  return {
    ...actual,
    api: {
      get: vi.fn(async (_path: string, options: Options) =>
        actual.readAnswer(options.read, { views: structuredClone(service.views) }),
      ),
      put: vi.fn(async (_path: string, body: { views: SavedView[] }, options: Options) => {
        service.attempts++
        if (service.failPut) throw Object.assign(new Error('保存失败'), { status: 500 })
        service.puts.push(structuredClone(body.views))
        service.views = structuredClone(body.views)
        return actual.readAnswer(options.read, { views: structuredClone(service.views) })
      }),
    },
    reportFailure: vi.fn(),
  }
})
const toasts = vi.hoisted(() => [] as string[])
vi.mock('vue-sonner', () => ({ toast: { success: (text: string) => toasts.push(text), error: vi.fn() } }))

const stored = (): SavedView[] => [
  { id: 'v1', name: '急售', tab: 'manage', filters: { statuses: '待上架' } },
  { id: 'r1', name: '回收中', tab: 'recovery', filters: { recoveryStatus: '回收中' } },
  { id: 'v2', name: '高价', tab: 'manage', filters: { minPrice: '1000' }, columns: ['number', 'price'] },
  { id: 'v3', name: '王者', tab: 'manage', filters: { gameId: 'g1' } },
]

function mountViews(initial: { filters?: Record<string, string>; columns?: string[]; suggestedName?: string } = {}) {
  const page = reactive({
    tab: 'manage',
    filters: initial.filters ?? {},
    columns: initial.columns ?? ['number', 'price', 'game'],
    suggestedName: initial.suggestedName ?? '常用筛选',
  })
  const applied: SavedView[] = []
  let cleared = 0
  const Host = defineComponent({
    setup: () => () => [
      h(AccountSavedFilters, {
        ...page,
        onApply: (view: SavedView) => {
          applied.push(view)
          page.filters = { ...view.filters }
          if (view.columns) page.columns = [...view.columns]
        },
        onClear: () => {
          cleared++
          page.filters = {}
        },
      }),
      h(DialogHost),
    ],
  })
  const wrapper = mount(Host, { attachTo: document.body })
  return { wrapper, page, applied, cleared: () => cleared }
}

const pills = () =>
  [
    ...document.querySelectorAll<HTMLButtonElement>('[role="group"][aria-label="常用筛选"] li > button[aria-pressed]'),
  ].map((b) => b.textContent?.trim())
const pill = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('li > button[aria-pressed]')].find((b) =>
    b.textContent?.trim().startsWith(name),
  )!
const button = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text)
async function waitFor<T>(find: () => T | null | undefined): Promise<T> {
  return vi.waitFor(() => {
    const found = find()
    if (!found) throw new Error('not there yet')
    return found
  })
}
/** Presses the popover's save and lets validation and the call run until `done` holds. */
async function saveName(done: () => boolean) {
  button('保存')!.click()
  await vi.waitFor(() => {
    if (!done()) throw new Error('not there yet')
  })
  await flushPromises()
}
const alertText = () => document.querySelector('[role="dialog"] [role="alert"]')?.textContent?.trim()
const nameField = () => waitFor(() => document.querySelector<HTMLInputElement>('[role="dialog"] input'))
async function typeName(text: string) {
  const field = await nameField()
  field.value = text
  field.dispatchEvent(new Event('input'))
  await nextTick()
  return field
}
async function openMenuOf(name: string) {
  const trigger = document.querySelector<HTMLButtonElement>(`button[aria-label="管理「${name}」"]`)!
  trigger.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
  return waitFor(() => document.querySelector<HTMLElement>('[role="menu"]'))
}
const menuItem = (menu: HTMLElement, text: string) =>
  [...menu.querySelectorAll<HTMLElement>('[role="menuitem"]')].find((item) => item.textContent?.trim() === text)

beforeEach(() => {
  setActivePinia(createPinia())
  service.views = stored()
  service.puts = []
  service.failPut = false
  service.attempts = 0
  toasts.length = 0
})

describe('saved views of a tab', () => {
  it('shows the tab’s views in stored order and applies, then un-applies, a view', async () => {
    const { applied, cleared } = mountViews()
    await flushPromises()
    expect(document.querySelector('[role="group"][aria-label="常用筛选"]')?.textContent).toContain('常用筛选')
    expect(pills()).toEqual(['急售', '高价', '王者'])
    expect(button('保存当前筛选')).toBeDefined()
    expect(await accessibilityProblems(document.querySelector('[role="group"][aria-label="常用筛选"]')!)).toEqual([])

    pill('高价').click()
    await nextTick()
    expect(applied.map((view) => view.id)).toEqual(['v2'])
    expect(pill('高价').getAttribute('aria-pressed')).toBe('true')
    expect(pills()).toEqual(['急售', '高价', '王者'])

    pill('高价').click()
    await nextTick()
    expect(cleared()).toBe(1)
    expect(pill('高价').getAttribute('aria-pressed')).toBe('false')
  })

  it('follows the first matching view, ignoring sort, and marks it modified when the filters drift', async () => {
    const { page } = mountViews({ filters: { statuses: '待上架', sortBy: 'price', sortOrder: 'asc' } })
    await flushPromises()
    expect(pill('急售').getAttribute('aria-pressed')).toBe('true')
    expect(button('保存当前筛选')).toBeDefined()

    page.filters = { statuses: '待上架', q: '138' }
    await nextTick()
    expect(pill('急售').textContent?.trim()).toBe('急售· 已修改')
    expect(button('更新')).toBeDefined()
    expect(button('另存为')).toBeDefined()
    expect(button('保存当前筛选')).toBeUndefined()

    button('更新')!.click()
    await flushPromises()
    expect(service.views.find((view) => view.id === 'v1')).toEqual({
      id: 'v1',
      name: '急售',
      tab: 'manage',
      filters: { statuses: '待上架', q: '138' },
      columns: ['number', 'price', 'game'],
    })
    expect(toasts).toEqual(['已更新「急售」'])
    expect(pill('急售').textContent?.trim()).toBe('急售')
  })

  it('a view with columns matches only with the same set of visible columns', async () => {
    const { page } = mountViews({ filters: { minPrice: '1000' }, columns: ['price', 'number'] })
    await flushPromises()
    expect(pill('高价').getAttribute('aria-pressed')).toBe('true')
    page.columns = ['price', 'number', 'game']
    await nextTick()
    expect(pill('高价').textContent).toContain('· 已修改')
  })
})

describe('saving and naming', () => {
  it('saves under the suggested name cut to 20 characters, with both notes, and overwrites by name in place', async () => {
    mountViews({ filters: { gameId: 'g2' }, suggestedName: '和平精英 / QQ · ≥ 100 · 可二次' })
    await flushPromises()
    button('保存当前筛选')!.click()
    const field = await nameField()
    const dialog = field.closest('[role="dialog"]')!
    expect(dialog.querySelector('label')?.textContent).toBe('常用筛选名称')
    expect(field.value).toBe('和平精英 / QQ · ≥ 100 ·')
    expect(dialog.textContent).toContain('保存当前页签的筛选条件和表头列，存在你的账号下，换电脑登录也能用')
    expect(dialog.textContent).not.toContain('已有同名的常用筛选')
    expect(await accessibilityProblems(dialog)).toEqual([])

    await typeName('急售')
    expect(dialog.textContent).toContain('已有同名的常用筛选，保存后覆盖它的条件和表头列')
    await saveName(() => service.puts.length === 1)
    expect(service.views.map((view) => view.id)).toEqual(['v1', 'r1', 'v2', 'v3'])
    expect(service.views[0]).toMatchObject({ id: 'v1', name: '急售', filters: { gameId: 'g2' } })
    expect(toasts).toEqual(['已保存常用筛选「急售」'])
    expect(document.querySelector('[role="dialog"] input')).toBeNull()
    expect(pill('急售').getAttribute('aria-pressed')).toBe('true')
  })

  it.each([
    ['', '请填写名称'],
    ['一二三四五六七八九十一二三四五六七八九十一', '最多 20 个字'],
  ])('refuses the name %j with %s and sends nothing', async (name, message) => {
    mountViews()
    await flushPromises()
    button('保存当前筛选')!.click()
    await typeName(name)
    await saveName(() => alertText() !== undefined)
    expect(alertText()).toBe(message)
    expect(service.attempts).toBe(0)
  })

  it('appends a new view with a client-made id, and keeps the popover open when saving fails', async () => {
    mountViews({ filters: { q: 'x' } })
    await flushPromises()
    button('保存当前筛选')!.click()
    await typeName('搜索 x')
    service.failPut = true
    await saveName(() => service.attempts === 1)
    expect(document.querySelector('[role="dialog"] input')).not.toBeNull()
    expect(toasts).toEqual([])

    service.failPut = false
    await saveName(() => service.puts.length === 1)
    const added = service.views.at(-1)!
    expect(added).toMatchObject({ name: '搜索 x', tab: 'manage', filters: { q: 'x' } })
    expect(added.id).toMatch(/^[0-9a-z]{14,15}$/)
    expect(pills()).toEqual(['急售', '高价', '王者', '搜索 x'])
  })

  it('renames the active view, refusing another view’s name', async () => {
    mountViews({ filters: { gameId: 'g1' } })
    await flushPromises()
    const menu = await openMenuOf('王者')
    expect(menuItem(menu, '更新为当前条件')).toBeUndefined()
    menuItem(menu, '重命名')!.click()
    const field = await nameField()
    expect(field.closest('[role="dialog"]')!.querySelector('label')?.textContent).toBe('重命名')
    expect(field.value).toBe('王者')
    await typeName('高价')
    await saveName(() => alertText() !== undefined)
    expect(alertText()).toBe('已有同名的常用筛选')
    expect(service.attempts).toBe(0)
    await typeName('王者荣耀')
    await saveName(() => service.puts.length === 1)
    expect(service.views.find((view) => view.id === 'v3')?.name).toBe('王者荣耀')
    expect(toasts).toEqual(['已改名为「王者荣耀」'])
  })

  it('deletes the active view after the confirmation', async () => {
    mountViews({ filters: { gameId: 'g1' } })
    await flushPromises()
    menuItem(await openMenuOf('王者'), '删除')!.click()
    const alert = await waitFor(() => document.querySelector<HTMLElement>('[role="alertdialog"]'))
    expect(alert.textContent).toContain('删除常用筛选')
    expect(alert.textContent).toContain('删除常用筛选「王者」，不影响账号数据')
    button('确认删除')!.click()
    await flushPromises()
    expect(service.views.map((view) => view.id)).toEqual(['v1', 'r1', 'v2'])
    expect(pills()).toEqual(['急售', '高价'])
  })
})

describe('reordering', () => {
  it('moves within the tab on drop and puts the stored order back when the move fails', async () => {
    const { wrapper } = mountViews()
    await flushPromises()
    const drop = wrapper.findComponent(VueDraggable).props('onEnd') as (event: object) => void
    drop({ oldIndex: 0, newIndex: 2 })
    await flushPromises()
    expect(service.views.map((view) => view.id)).toEqual(['v2', 'r1', 'v3', 'v1'])
    expect(pills()).toEqual(['高价', '王者', '急售'])

    service.failPut = true
    drop({ oldIndex: 2, newIndex: 0 })
    await flushPromises()
    expect(pills()).toEqual(['高价', '王者', '急售'])
  })
})
