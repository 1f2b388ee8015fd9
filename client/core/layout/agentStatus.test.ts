import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import type { AgentStatus } from './api'
import { agentView, useAgentPolling } from './agentStatus'

describe('agent texts', () => {
  it.each([
    [
      'online',
      { agent: { online: true, deviceName: 'PC-1' }, required: true },
      false,
      false,
      ['在线', 'online', undefined],
    ],
    [
      'offline with tasks waiting',
      { agent: { online: false }, required: true },
      false,
      false,
      ['离线', 'warning', '平台任务等待登录机上线后执行'],
    ],
    [
      'offline with nothing waiting',
      { agent: { online: false }, required: false },
      false,
      false,
      ['离线', 'idle', undefined],
    ],
    ['never seen', { agent: null }, false, false, ['未上线', 'idle', undefined]],
    [
      'platform, offline',
      { agent: { online: false } },
      true,
      false,
      ['离线', 'warning', '平台同步任务排队等待平台登录机上线后执行'],
    ],
    [
      'platform, catalogue queued',
      { agent: null, queued: true },
      true,
      false,
      ['未上线', 'warning', '平台同步任务排队等待平台登录机上线后执行，游戏目录同步已排队'],
    ],
    ['reading', null, false, true, ['读取中', 'idle', undefined]],
    ['unknown', null, true, false, ['未知', 'idle', undefined]],
  ] as const)('%s', (_name, status, platform, reading, [state, tone, warning]) => {
    const view = agentView(status as AgentStatus | null, platform, reading)
    expect([view.state, view.tone, view.warning]).toEqual([state, tone, warning])
    expect(view.name).toBe(platform ? '平台登录机' : '登录机')
  })
})

describe('agent polling', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  function setup(first: (AgentStatus | Error)[] = []) {
    const key = ref('alice:t1')
    const answers: (AgentStatus | Error)[] = [...first]
    const fetch = vi.fn(async () => {
      const next = answers.shift() ?? { agent: { online: true } }
      if (next instanceof Error) throw next
      return next
    })
    const scope = effectScope()
    const polling = scope.run(() =>
      useAgentPolling({ key: () => key.value, enabled: () => true, fetch, platform: () => false }),
    )!
    return { key, answers, fetch, polling, scope }
  }

  it('reads at once and then every 10 seconds', async () => {
    const { fetch, scope } = setup()
    await vi.advanceTimersByTimeAsync(0)
    expect(fetch).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(9_999)
    expect(fetch).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(fetch).toHaveBeenCalledTimes(2)
    scope.stop()
    await vi.advanceTimersByTimeAsync(30_000)
    expect(fetch).toHaveBeenCalledTimes(2)
  })

  it('pauses after a failure, keeps the last status, and resumes after a successful refresh', async () => {
    const { fetch, polling, answers } = setup([{ agent: { online: false }, required: true }, new Error('down')])
    await vi.advanceTimersByTimeAsync(10_000)
    expect(fetch).toHaveBeenCalledTimes(2)
    expect(polling.paused.value).toBe(true)
    expect(polling.status.value).toEqual({ agent: { online: false }, required: true })
    await vi.advanceTimersByTimeAsync(60_000)
    expect(fetch).toHaveBeenCalledTimes(2)

    answers.push(new Error('still down'))
    await polling.refresh()
    expect(polling.paused.value).toBe(true)
    await vi.advanceTimersByTimeAsync(20_000)
    expect(fetch).toHaveBeenCalledTimes(3)

    await polling.refresh()
    expect(polling.paused.value).toBe(false)
    expect(polling.status.value?.agent?.online).toBe(true)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(fetch).toHaveBeenCalledTimes(5)
  })

  it('restarts without a status when the identity changes, dropping the answer of the old one', async () => {
    const { key, polling, fetch } = setup()
    let release!: (value: AgentStatus) => void
    fetch.mockImplementationOnce(() => new Promise((resolve) => (release = resolve)))
    await vi.advanceTimersByTimeAsync(0)
    await vi.advanceTimersByTimeAsync(10_000)
    key.value = 'alice:t2'
    await nextTick()
    release({ agent: null })
    await vi.advanceTimersByTimeAsync(0)
    expect(polling.status.value).toEqual({ agent: { online: true } })
  })
})
