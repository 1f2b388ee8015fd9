import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import TableSkeleton from './TableSkeleton.vue'

describe('TableSkeleton', () => {
  it.each([
    [undefined, 6],
    [3, 3],
  ])('with rows=%s is a 正在加载 status region of %i bars', (rows, bars) => {
    const wrapper = mount(TableSkeleton, { props: rows === undefined ? {} : { rows } })
    expect(wrapper.get('[role="status"]').attributes('aria-label')).toBe('正在加载')
    expect(wrapper.findAll('[role="status"] > div')).toHaveLength(bars)
  })
})
