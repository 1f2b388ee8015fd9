import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import TableActionMenu from './TableActionMenu.vue'

describe('TableActionMenu', () => {
  it('renders nothing without visible items', () => {
    const wrapper = mount(TableActionMenu, { props: { items: [{ key: 'a', label: '编辑', visible: false }] } })
    expect(wrapper.find('button').exists()).toBe(false)
  })

  it('opens a menu of the visible items from its icon button and runs the chosen one', async () => {
    const onVoid = vi.fn()
    const wrapper = mount(TableActionMenu, {
      attachTo: document.body,
      props: {
        label: '账号操作',
        items: [
          { key: 'edit', label: '编辑' },
          { key: 'hidden', label: '隐藏的', visible: false },
          { key: 'locked', label: '上架', disabled: true },
          { key: 'void', label: '作废', danger: true, onSelect: onVoid },
        ],
      },
    })
    await wrapper.get('button[aria-label="账号操作"]').trigger('keydown', { key: 'Enter' })
    const menu = await vi.waitFor(() => {
      const found = document.querySelector<HTMLElement>('[role="menu"]')
      if (!found) throw new Error('closed')
      return found
    })
    const items = [...menu.querySelectorAll<HTMLElement>('[role="menuitem"]')]
    expect(items.map((item) => item.textContent?.trim())).toEqual(['编辑', '上架', '作废'])
    expect(items[1].hasAttribute('data-disabled')).toBe(true)
    expect(items[2].className).toContain('text-danger')
    items[2].click()
    expect(onVoid).toHaveBeenCalledTimes(1)
  })
})
