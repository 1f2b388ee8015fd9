import { describe, expect, it, vi } from 'vitest'
import type { RecentNavigation } from './api'
import { seatKey } from '@/core/session/identity'
import { createRecentNavigation } from './recentNavigation'

function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}

function setup(visitable = ['/accounts', '/tasks', '/stores']) {
  let key = seatKey({ userId: 'u1', username: 'alice', actorId: 'e1', workspace: 'tenant', tenantId: 't1' })
  const calls: { kind: 'get' | 'post'; path?: string; answer: ReturnType<typeof deferred<RecentNavigation>> }[] = []
  const fetch = vi.fn(() => {
    const answer = deferred<RecentNavigation>()
    calls.push({ kind: 'get', answer })
    return answer.promise
  })
  const record = vi.fn((path: string) => {
    const answer = deferred<RecentNavigation>()
    calls.push({ kind: 'post', path, answer })
    return answer.promise
  })
  const tracker = createRecentNavigation({
    identityKey: () => key,
    canVisit: (path) => visitable.includes(path),
    isMenuPage: (path) => ['/accounts', '/tasks', '/stores', '/auto-pricing'].includes(path),
    fetch,
    record,
  })
  return { tracker, calls, fetch, record, setKey: (next: string) => (key = next) }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('recent navigation', () => {
  it('records visitable pages, reads the list for others, and sends one request at a time', async () => {
    const { tracker, calls } = setup()
    const first = tracker.pageChanged('/accounts')
    const second = tracker.pageChanged('/no-access')
    await flush()
    expect(calls.map((call) => call.kind)).toEqual(['post'])
    calls[0].answer.resolve({ paths: ['/accounts'], limit: 8 })
    await first
    await flush()
    expect(calls.map((call) => call.kind)).toEqual(['post', 'get'])
    calls[1].answer.resolve({ paths: ['/accounts', '/auto-pricing', '/tasks'], limit: 5 })
    await second
    expect(tracker.state.limit).toBe(5)
    // only menu pages the user can visit are shown
    expect(tracker.visible.value).toEqual(['/accounts', '/tasks'])
  })

  it('drops the old series when the identity changes, including answers still on their way', async () => {
    const { tracker, calls, setKey } = setup()
    const old = tracker.pageChanged('/accounts')
    await flush()
    setKey(seatKey({ userId: 'u1', username: 'alice', actorId: 'e1', workspace: 'platform', tenantId: '' }))
    const fresh = tracker.pageChanged('/tasks')
    calls[0].answer.resolve({ paths: ['/accounts', '/stores'], limit: 8 })
    await old
    await flush()
    expect(tracker.state.paths).toEqual([])
    calls[1].answer.resolve({ paths: ['/tasks'], limit: 8 })
    await fresh
    expect(tracker.state.paths).toEqual(['/tasks'])
  })

  it('marks the list as failed and clears the mark after the next success', async () => {
    const { tracker, calls } = setup()
    const failing = tracker.reload()
    await flush()
    calls[0].answer.reject(new Error('down'))
    await failing
    expect(tracker.state.failed).toBe(true)
    expect(tracker.state.loading).toBe(false)
    const retry = tracker.reload()
    await flush()
    calls[1].answer.resolve({ paths: [], limit: 8 })
    await retry
    expect(tracker.state.failed).toBe(false)
  })
})
