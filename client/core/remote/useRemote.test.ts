import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { effectScope, nextTick, ref } from 'vue'
import { useIdentityStore } from '@/core/session/identityStore'
import { useRemote, type RemoteOptions } from './useRemote'

/** A service call whose answers the test hands out one by one. */
function pendingCalls<T>() {
  const calls: { resolve: (value: T) => void; reject: (error: unknown) => void }[] = []
  const load = vi.fn(
    () =>
      new Promise<T>((resolve, reject) => {
        calls.push({ resolve, reject })
      }),
  )
  return { calls, load }
}

function start<T>(load: () => Promise<T>, options: Partial<RemoteOptions<T>> & { initial: T }) {
  const seat = ref('alice|t1')
  const scope = effectScope()
  const remote = scope.run(() => useRemote(load, { seat: () => seat.value, ...options }))!
  return { remote, seat, scope }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('polling', () => {
  it('reads at once, then waits the interval from the end of each read; nothing after the scope ends', async () => {
    const { calls, load } = pendingCalls<number>()
    const { remote, scope } = start(load, { initial: 0, interval: 10_000 })
    expect(load).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(30_000)
    // the first read is still running: no second one starts beside it
    expect(load).toHaveBeenCalledTimes(1)
    calls[0].resolve(4)
    await vi.advanceTimersByTimeAsync(9_999)
    expect(remote.data.value).toBe(4)
    expect(load).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(load).toHaveBeenCalledTimes(2)
    scope.stop()
    calls[1].resolve(5)
    await vi.advanceTimersByTimeAsync(60_000)
    expect(load).toHaveBeenCalledTimes(2)
    expect(remote.data.value).toBe(4)
  })

  it('asks a function of the value for the next wait', async () => {
    const answers = [3, 0, 0]
    const load = vi.fn(async () => answers.shift() ?? 0)
    start(load, { initial: 0, interval: (active) => (active > 0 ? 15_000 : 60_000) })
    await vi.advanceTimersByTimeAsync(15_000)
    expect(load).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(59_999)
    expect(load).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(1)
    expect(load).toHaveBeenCalledTimes(3)
  })

  it('retries until an answer when the function says null once it holds one', async () => {
    let fail = true
    const load = vi.fn(async () => {
      if (fail) throw new Error('away')
      return 'here'
    })
    const { remote } = start<string | null>(load, { initial: null, interval: (held) => (held === null ? 3_000 : null) })
    await vi.advanceTimersByTimeAsync(6_000)
    expect(load).toHaveBeenCalledTimes(3)
    fail = false
    await vi.advanceTimersByTimeAsync(3_000)
    expect(remote.data.value).toBe('here')
    await vi.advanceTimersByTimeAsync(60_000)
    expect(load).toHaveBeenCalledTimes(4)
    await remote.reload()
    expect(load).toHaveBeenCalledTimes(5)
  })

  it('keeps the last value after a failure and carries on, or pauses until a reload succeeds', async () => {
    const failing = vi.fn(async () => {
      throw new Error('down')
    })
    const going = start(failing, { initial: 7, interval: 1_000 })
    await vi.advanceTimersByTimeAsync(3_000)
    expect(failing).toHaveBeenCalledTimes(4)
    expect(going.remote.data.value).toBe(7)
    expect(going.remote.error.value).toBeInstanceOf(Error)

    let fail = true
    const load = vi.fn(async () => {
      if (fail) throw new Error('down')
      return 9
    })
    const { remote } = start(load, { initial: 1, interval: 1_000, pauseOnError: true })
    await vi.advanceTimersByTimeAsync(10_000)
    expect(load).toHaveBeenCalledTimes(1)
    expect(remote.paused.value).toBe(true)
    await remote.reload()
    expect(remote.paused.value).toBe(true)
    fail = false
    await remote.reload()
    expect([remote.paused.value, remote.data.value, remote.error.value]).toEqual([false, 9, null])
    await vi.advanceTimersByTimeAsync(1_000)
    expect(load).toHaveBeenCalledTimes(4)
  })
})

describe('stale answers', () => {
  it('uses only the answer of the latest read, and settles loading with it', async () => {
    const { calls, load } = pendingCalls<string>()
    const { remote } = start(load, { initial: '' })
    const second = remote.reload()
    calls[1].resolve('new')
    await second
    expect([remote.data.value, remote.loading.value]).toEqual(['new', false])
    calls[0].resolve('old')
    calls[0].reject(new Error('late'))
    await vi.advanceTimersByTimeAsync(0)
    expect([remote.data.value, remote.error.value]).toEqual(['new', null])
  })

  it('a seat change drops the value and the answer the old seat is still waiting for, then reads afresh', async () => {
    const { calls, load } = pendingCalls<number>()
    const { remote, seat } = start(load, { initial: 0, interval: 60_000 })
    calls[0].resolve(12)
    await vi.advanceTimersByTimeAsync(0)
    expect(remote.data.value).toBe(12)
    // tenant t1's next read is under way when the user switches to tenant t2
    void remote.reload()
    seat.value = 'alice|t2'
    await nextTick()
    expect(remote.data.value).toBe(0)
    expect(load).toHaveBeenCalledTimes(3)
    calls[1].resolve(99)
    await vi.advanceTimersByTimeAsync(0)
    expect(remote.data.value).toBe(0)
    calls[2].resolve(3)
    await vi.advanceTimersByTimeAsync(0)
    expect(remote.data.value).toBe(3)
  })

  it('a change of the key resets and reads afresh', async () => {
    const { calls, load } = pendingCalls<string>()
    const key = ref('page-1')
    const { remote } = start(load, { initial: '', key: () => key.value })
    key.value = 'page-2'
    await nextTick()
    calls[0].resolve('answer for page 1')
    calls[1].resolve('answer for page 2')
    await vi.advanceTimersByTimeAsync(0)
    expect(remote.data.value).toBe('answer for page 2')
  })

  it('reads nothing while disabled and drops what it held, or was waiting for, when switched off', async () => {
    const { calls, load } = pendingCalls<number>()
    const on = ref(false)
    const { remote } = start(load, { initial: 0, enabled: on, interval: 1_000 })
    await remote.reload()
    await vi.advanceTimersByTimeAsync(5_000)
    expect(load).not.toHaveBeenCalled()
    on.value = true
    await nextTick()
    calls[0].resolve(5)
    await vi.advanceTimersByTimeAsync(1_000)
    expect(remote.data.value).toBe(5)
    on.value = false
    await nextTick()
    calls[1].resolve(6)
    await vi.advanceTimersByTimeAsync(5_000)
    expect([remote.data.value, remote.loading.value]).toEqual([0, false])
    expect(load).toHaveBeenCalledTimes(2)
  })

  it('waits for a reload when not immediate', async () => {
    const load = vi.fn(async () => 1)
    const { remote } = start(load, { initial: 0, immediate: false })
    await vi.advanceTimersByTimeAsync(0)
    expect(load).not.toHaveBeenCalled()
    await remote.reload()
    expect(remote.data.value).toBe(1)
  })

  it('follows the signed-in seat by default; a read of no seat is left alone when it changes', async () => {
    setActivePinia(createPinia())
    const identity = useIdentityStore()
    identity.apply({ username: 'alice', isAdmin: false, roles: [], workspace: 'tenant', tenantId: 't1' })
    const scope = effectScope()
    const perSeat = vi.fn(async () => identity.identity.tenantId)
    const nobodys = vi.fn(async () => 'online')
    const [seated, shared] = scope.run(() => [
      useRemote(perSeat, { initial: '' }),
      useRemote(nobodys, { initial: '', seat: null }),
    ])!
    await vi.advanceTimersByTimeAsync(0)
    identity.apply({ ...identity.identity, tenantId: 't2' })
    await vi.advanceTimersByTimeAsync(0)
    expect([seated.data.value, perSeat.mock.calls.length]).toEqual(['t2', 2])
    expect([shared.data.value, nobodys.mock.calls.length]).toEqual(['online', 1])
    scope.stop()
  })
})
