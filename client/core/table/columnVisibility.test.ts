import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick, ref } from 'vue'
import { accessibilityProblems } from '../testing/axe'
import ColumnSettingsPopover from './ColumnSettingsPopover.vue'
import { hiddenColumnsKey, readHiddenColumns, useColumnVisibility, type VisibilityOwner } from './columnVisibility'

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial))
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  }
}

const columns = [
  { key: 'number', title: '编号' },
  { key: 'game', title: '游戏' },
  { key: 'price', title: '报价' },
  { key: 'actions', title: '操作' },
]

describe('column visibility store', () => {
  it.each([
    [{ actorId: 'actor-7', username: 'li' }, 'accounts-hidden-columns:actor-7'],
    [{ actorId: '', username: 'li' }, 'accounts-hidden-columns:li'],
    [{ username: 'li' }, 'accounts-hidden-columns:li'],
  ])('keys %j as %s', (owner, key) => {
    expect(hiddenColumnsKey('accounts', owner)).toBe(key)
  })

  it.each([['not json'], ['{"game":true}'], ['[1,"game",null]']])('reads %s as what it can', (stored) => {
    const storage = memoryStorage({ k: stored })
    expect(readHiddenColumns(storage, 'k')).toEqual(stored.startsWith('[') ? ['game'] : [])
  })

  it('offers neither number nor actions, never hides them, and writes every toggle at once', () => {
    const storage = memoryStorage({ 'accounts-hidden-columns:li': '["number","price"]' })
    const store = useColumnVisibility('accounts', columns, { owner: { username: 'li' }, storage })
    expect(store.options.value.map((o) => o.key)).toEqual(['game', 'price'])
    expect(store.visibleKeys.value).toEqual(['number', 'game', 'actions'])
    expect(store.visibility.value).toEqual({ price: false })

    store.toggle('actions', false)
    store.toggle('game', false)
    expect(storage.items.get('accounts-hidden-columns:li')).toBe('["number","price","game"]')
    store.toggle('price', true)
    expect(store.visibleKeys.value).toEqual(['number', 'price', 'actions'])
    store.showOnly(['number', 'game'])
    expect(store.visibility.value).toEqual({ price: false })
  })

  it('reads the other user’s list when the owner changes', async () => {
    const storage = memoryStorage({ 'p-hidden-columns:a': '["game"]', 'p-hidden-columns:b': '["price"]' })
    const owner = ref<VisibilityOwner>({ actorId: 'a', username: 'x' })
    const store = useColumnVisibility('p', columns, { owner, storage })
    expect(store.hidden.value).toEqual(['game'])
    owner.value = { actorId: 'b', username: 'x' }
    await nextTick()
    expect(store.hidden.value).toEqual(['price'])
  })
})

describe('ColumnSettingsPopover', () => {
  it('opens a popover headed 表头设置 with one checkbox per column and emits toggles', async () => {
    const wrapper = mount(ColumnSettingsPopover, {
      attachTo: document.body,
      props: {
        columns: [
          { key: 'game', label: '游戏' },
          { key: 'price', label: '报价' },
        ],
        visible: ['game'],
      },
    })
    const button = wrapper.get('button[aria-label="表头设置"]')
    expect(button.attributes('title')).toBe('表头设置')
    await button.trigger('click')
    // The popover's content is loaded on first open.
    const dialog = await vi.waitFor(() => {
      const found = document.querySelector<HTMLElement>('[role="dialog"]')
      if (!found) throw new Error('the popover is not open yet')
      return found
    })
    expect(dialog.querySelector('h3')?.textContent).toBe('表头设置')
    expect(await accessibilityProblems(dialog)).toEqual([])
    const boxes = [...dialog.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')]
    expect(boxes.map((box) => [box.parentElement?.textContent?.trim(), box.checked])).toEqual([
      ['游戏', true],
      ['报价', false],
    ])
    boxes[1].click()
    expect(wrapper.emitted('toggle')).toEqual([['price', true]])
  })
})
