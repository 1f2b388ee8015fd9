import { mount } from '@vue/test-utils'
import { TooltipProvider } from 'reka-ui'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import ChangeBadge from './ChangeBadge.vue'
import FailureDetails from './FailureDetails.vue'
import MetricStrip from './MetricStrip.vue'
import PageContainer from './PageContainer.vue'
import UserAvatar from './UserAvatar.vue'
import { BUILTIN_AVATAR_IDS, avatarSource } from './avatars'

const withTooltips = (component: unknown, props: Record<string, unknown>) =>
  defineComponent({ render: () => h(TooltipProvider, null, () => h(component as never, props)) })

describe('PageContainer', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('a refresh that completes in 50 ms still turns the icon for 400 ms', async () => {
    const refresh = vi.fn(() => new Promise((resolve) => setTimeout(resolve, 50)))
    const wrapper = mount(PageContainer, { props: { title: '账号管理', refresh } })
    const button = wrapper.get('button[aria-label="刷新"]')
    const spinning = () => wrapper.get('button[aria-label="刷新"] svg').classes().includes('animate-spin')
    expect(spinning()).toBe(false)
    await button.trigger('click')
    expect(refresh).toHaveBeenCalledTimes(1)
    expect(spinning()).toBe(true)
    expect(wrapper.get('section').attributes('aria-busy')).toBe('true')
    await vi.advanceTimersByTimeAsync(60)
    expect(wrapper.get('section').attributes('aria-busy')).toBe('false')
    expect(spinning()).toBe(true)
    expect(button.attributes('disabled')).toBeDefined()
    await vi.advanceTimersByTimeAsync(330)
    expect(spinning()).toBe(true)
    await vi.advanceTimersByTimeAsync(20)
    expect(spinning()).toBe(false)
    expect(button.attributes('disabled')).toBeUndefined()
  })

  it('spins while the page reports loading, and a long load spins as long as it lasts', async () => {
    const wrapper = mount(PageContainer, { props: { title: '任务', loading: true, refresh: () => undefined } })
    await vi.advanceTimersByTimeAsync(2000)
    expect(wrapper.get('button[aria-label="刷新"] svg').classes()).toContain('animate-spin')
    await wrapper.setProps({ loading: false })
    await nextTick()
    expect(wrapper.get('button[aria-label="刷新"] svg').classes()).not.toContain('animate-spin')
  })

  it('shows the title, help and description, and no refresh button without a refresh action', () => {
    const wrapper = mount(
      withTooltips(PageContainer, { title: '店铺管理', subtitle: '店铺说明', description: '管理店铺' }),
    )
    expect(wrapper.get('h1').text()).toBe('店铺管理')
    expect(wrapper.find('button[aria-label="店铺说明"]').exists()).toBe(true)
    expect(wrapper.text()).toContain('管理店铺')
    expect(wrapper.find('button[aria-label="刷新"]').exists()).toBe(false)
  })
})

describe('UserAvatar', () => {
  it.each([
    [{}, '用', '用户的头像'],
    [{ name: '' }, '用', '用户的头像'],
    [{ name: 'alice' }, 'A', 'alice的头像'],
    [{ name: '张三' }, '张', '张三的头像'],
    [{ name: '  bob ' }, 'B', 'bob的头像'],
  ])('%o shows %s with the text %s', (props, initial, alt) => {
    const wrapper = mount(UserAvatar, { props })
    expect(wrapper.get('[role="img"]').attributes('aria-label')).toBe(alt)
    expect(wrapper.text()).toBe(initial)
    expect(wrapper.find('img').exists()).toBe(false)
  })

  it('keeps the initial until the picture has loaded, and again when it fails', async () => {
    const wrapper = mount(UserAvatar, { props: { name: '李四', src: 'https://example.test/a.png', size: 40 } })
    expect(wrapper.text()).toBe('李')
    expect(wrapper.get('[role="img"]').attributes('style')).toContain('width: 40px')
    await wrapper.get('img').trigger('load')
    expect(wrapper.text()).toBe('')
    await wrapper.setProps({ src: 'https://example.test/broken.png' })
    expect(wrapper.text()).toBe('李')
    await wrapper.get('img').trigger('error')
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.text()).toBe('李')
  })

  it('ships twelve built-in pictures, builtin:01 to builtin:12', () => {
    expect(BUILTIN_AVATAR_IDS).toEqual(
      Array.from({ length: 12 }, (_, i) => `builtin:${String(i + 1).padStart(2, '0')}`),
    )
    const sources = BUILTIN_AVATAR_IDS.map(avatarSource)
    expect(new Set(sources).size).toBe(12)
    expect(sources.every((s) => typeof s === 'string' && s.length > 0)).toBe(true)
    expect(avatarSource('builtin:13')).toBeUndefined()
    expect(avatarSource('data:image/png;base64,AAAA')).toBe('data:image/png;base64,AAAA')
  })
})

describe('MetricStrip', () => {
  const items = [
    { key: 'all', label: '全部', value: 12, unit: '个' },
    { key: 'sold', label: '已售', value: 3, unit: '个', note: '本月' },
  ]
  it.each([
    [{}, ['全部12个', '已售3个']],
    [{ loading: true }, ['全部…', '已售…']],
    [{ error: true }, ['全部—', '已售—']],
    [{ compact: true }, ['全部12个', '已售3个']],
  ])('%o reads %o', (flags, texts) => {
    const wrapper = mount(withTooltips(MetricStrip, { items, label: '账号统计', ...flags }))
    expect(wrapper.get('[role="group"]').attributes('aria-label')).toBe('账号统计')
    expect(wrapper.findAll('[data-metric]').map((tile) => tile.text().replace(/\s+/g, ''))).toEqual(texts)
  })
})

describe('FailureDetails', () => {
  const failures = [
    {
      attempt: 1,
      step: '上架',
      at: '2026-03-04T05:06:07Z',
      message: '店铺未授权',
      request: 'POST /goods',
      httpStatus: 401,
      response: '{"err":1}',
    },
    { attempt: 2, step: '上架', at: '2026-03-04T05:16:07Z', message: '超时', request: 'POST /goods', httpStatus: null },
  ]
  it('expands from "失败详情（2 次）" into the attempts, newest first', async () => {
    const wrapper = mount(FailureDetails, { props: { failures } })
    const toggle = wrapper.get('button')
    expect(toggle.text()).toBe('失败详情（2 次）')
    expect(toggle.attributes('aria-expanded')).toBe('false')
    await toggle.trigger('click')
    expect(toggle.attributes('aria-expanded')).toBe('true')
    const entries = wrapper.findAll('li')
    expect(entries[0].text()).toMatch(/^第 2 次 · 上架 · 2026\/03\/04/)
    expect(entries[0].text()).toContain('POST /goods · 未收到平台响应')
    expect(entries[1].text()).toContain('POST /goods · HTTP 401')
    expect(entries[1].get('pre').text()).toBe('{"err":1}')
  })

  it('shows nothing without failures', () => {
    expect(mount(FailureDetails, { props: { failures: [] } }).html()).toBe('<!--v-if-->')
  })
})

describe('ChangeBadge', () => {
  it.each([
    [{ current: 120, previous: 100, kind: 'money' }, '+20.0%', 'green', 'lucide-arrow-up'],
    [{ current: 120, previous: 100, kind: 'money', inverse: true }, '+20.0%', 'pink', 'lucide-arrow-up'],
    [{ current: 0.1, previous: 0.2, kind: 'rate' }, '-10.00 个百分点', 'pink', 'lucide-arrow-down'],
    [{ current: 5, previous: 5, kind: 'count' }, '+0.0%', 'grey', undefined],
  ])('%o reads %s in %s', (props, text, tone, arrow) => {
    const wrapper = mount(ChangeBadge, { props: props as never })
    expect(wrapper.text()).toBe(text)
    expect(wrapper.classes()).toContain(`bg-tone-${tone}-bg`)
    const icon = wrapper.find('svg')
    if (arrow) expect(icon.classes()).toContain(arrow)
    else expect(icon.exists()).toBe(false)
  })

  it('shows nothing against a previous value of 0', () => {
    expect(
      mount(ChangeBadge, { props: { current: 5, previous: 0, kind: 'count' } })
        .find('span')
        .exists(),
    ).toBe(false)
  })
})
