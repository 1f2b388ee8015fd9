import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import IntakeNotice from './parts/IntakeNotice.vue'
import type { IntakeCheck } from './api'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

function render(check: (gameId: string, login: string) => Promise<IntakeCheck>, copyable = true) {
  return mount(IntakeNotice, { props: { gameId: 'g1', loginAccount: '', check, copyable } })
}

describe('the intake notice', () => {
  it('asks 400 ms after the last change, with the trimmed login, and shows only the latest answer', async () => {
    const asked: string[] = []
    const answers: Record<string, IntakeCheck> = {
      'p-1': { active: { number: 'A00007', status: '已上架' }, history: [] },
      'p-12': { history: [] },
    }
    const wrapper = render(async (_game, login) => {
      asked.push(login)
      return answers[login]
    })
    await wrapper.setProps({ loginAccount: ' p-1 ' })
    await vi.advanceTimersByTimeAsync(399)
    expect(asked).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    await flushPromises()
    expect(wrapper.get('[role="alert"]').text()).toBe('该游戏账号已在库，编码 A00007（已上架），不能重复录入')
    await wrapper.setProps({ loginAccount: 'p-12' })
    expect(wrapper.find('[role="alert"]').exists()).toBe(false)
    await vi.advanceTimersByTimeAsync(400)
    await flushPromises()
    expect(asked).toEqual(['p-1', 'p-12'])
    expect(wrapper.text()).toBe('')
  })

  it('lists earlier accounts, voided ones by their account status, and offers the first to copy', async () => {
    const wrapper = render(async () => ({
      history: [
        { id: 'v', number: 'A00003', status: '待上架', accountStatus: '作废号' },
        { id: 's', number: 'A00002', status: '已售出', accountStatus: '正常' },
      ],
    }))
    await wrapper.setProps({ loginAccount: 'back-again' })
    await vi.advanceTimersByTimeAsync(400)
    await flushPromises()
    expect(wrapper.text()).toContain('收过这个号：')
    expect(wrapper.text()).toContain('A00003（作废号）')
    expect(wrapper.text()).toContain('A00002（已售出）')
    await wrapper.get('button').trigger('click')
    expect(wrapper.emitted('copy')).toEqual([['v']])
  })

  it('shows nothing when the check fails or the game is missing', async () => {
    const check = vi.fn(async () => {
      throw new Error('down')
    })
    const wrapper = render(check)
    await wrapper.setProps({ loginAccount: 'p' })
    await vi.advanceTimersByTimeAsync(400)
    await flushPromises()
    expect(wrapper.text()).toBe('')
    await wrapper.setProps({ gameId: '', loginAccount: 'q' })
    await vi.advanceTimersByTimeAsync(400)
    expect(check).toHaveBeenCalledTimes(1)
  })
})
