import { describe, expect, it, vi } from 'vitest'
import { fakeHost } from './fakeHost'
import { CHECK_INTERVAL_MS, createUpdateStore, INSTALL_FAILED } from './updates'

const offer = (version: string, extra: Record<string, unknown> = {}) => ({
  rid: 7,
  version,
  date: '2026-12-20T08:00:00Z',
  body: '# 新功能\n- 批量导入',
  currentVersion: '0.0.1-alpha.1',
  ...extra,
})

const hostOffering = (answer: () => unknown) =>
  fakeHost({ 'app.version': () => '0.0.1-alpha.1', 'updater.check': answer })

describe('update checks', () => {
  it('remembers the offer and opens the card by itself once per version', async () => {
    let next: unknown = offer('0.2.0')
    const host = hostOffering(() => next)
    const store = createUpdateStore({ host })
    await store.check()
    expect(store.currentVersion).toBe('0.0.1-alpha.1')
    expect(store.update).toEqual({ version: '0.2.0', date: '2026-12-20T08:00:00Z', body: '# 新功能\n- 批量导入', currentVersion: '0.0.1-alpha.1' })
    expect(store.required).toBe(false)
    expect(store.dialogOpen).toBe(true)
    store.closeCard()
    await store.check()
    expect(store.dialogOpen).toBe(false)
    next = offer('0.3.0')
    await store.check()
    expect(store.dialogOpen).toBe(true)
    next = null
    await store.check()
    expect(store.update).toBeNull()
  })

  it('a required update opens the blocking dialog, which cannot be closed', async () => {
    const host = hostOffering(() => offer('1.0.0', { currentVersion: '0.9.0' }))
    const store = createUpdateStore({ host })
    await store.check()
    expect(store.required).toBe(true)
    expect(store.dialogOpen).toBe(true)
    store.closeCard()
    expect(store.dialogOpen).toBe(true)
  })

  it('a failed check sets the flag and leaves the previous offer', async () => {
    let fail = false
    const host = hostOffering(() => (fail ? Promise.reject(new Error('offline')) : offer('0.2.0')))
    const store = createUpdateStore({ host })
    await store.check()
    fail = true
    await store.check()
    expect(store.checkFailed).toBe(true)
    expect(store.update?.version).toBe('0.2.0')
    fail = false
    await store.check()
    expect(store.checkFailed).toBe(false)
  })

  it('runs one check at a time and none during an installation', async () => {
    let release: (v: unknown) => void = () => {}
    const host = hostOffering(() => new Promise((resolve) => (release = resolve)))
    const store = createUpdateStore({ host })
    const first = store.check()
    await Promise.resolve()
    await store.check()
    await store.openCard()
    release(offer('0.2.0'))
    await first
    expect(host.calls.filter(([c]) => c === 'updater.check')).toHaveLength(1)

    host.handlers['updater.downloadAndInstall'] = () => new Promise(() => {})
    void store.install()
    await vi.waitFor(() => expect(store.installing).toBe(true))
    await store.check()
    expect(host.calls.filter(([c]) => c === 'updater.check')).toHaveLength(1)
  })

  it('checks at start and every hour, inside the host only', async () => {
    vi.useFakeTimers()
    try {
      const host = hostOffering(() => null)
      const store = createUpdateStore({ host })
      store.start()
      await vi.advanceTimersByTimeAsync(0)
      expect(host.calls.filter(([c]) => c === 'updater.check')).toHaveLength(1)
      await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS - 1)
      expect(host.calls.filter(([c]) => c === 'updater.check')).toHaveLength(1)
      await vi.advanceTimersByTimeAsync(1)
      expect(host.calls.filter(([c]) => c === 'updater.check')).toHaveLength(2)
      store.stop()
      await vi.advanceTimersByTimeAsync(5 * CHECK_INTERVAL_MS)
      expect(host.calls.filter(([c]) => c === 'updater.check')).toHaveLength(2)

      const browser = createUpdateStore({ host: null })
      browser.start()
      await browser.openCard()
      expect(browser.desktop).toBe(false)
      expect(browser.dialogOpen).toBe(true)
      expect(browser.checking).toBe(false)
      expect(vi.getTimerCount()).toBe(0)
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('installing', () => {
  const installing = async (events: (emit: (p: unknown) => void) => Promise<void> | void) => {
    const host = hostOffering(() => offer('0.2.0'))
    const failures: string[] = []
    const store = createUpdateStore({ host, notifyFailure: (m) => failures.push(m) })
    const seen: Array<number | null> = []
    host.handlers['updater.downloadAndInstall'] = async (args) => {
      expect(args.rid).toBe(7)
      const channel = String(args.channel)
      expect(host.listeners()).toContain(channel)
      await events((payload) => {
        host.emit(channel, payload)
        seen.push(store.progress)
      })
    }
    await store.check()
    await store.install()
    return { host, store, seen, failures }
  }

  it('counts bytes against the content length, only ever up, then restarts', async () => {
    const { host, store, seen, failures } = await installing((emit) => {
      emit({ event: 'Started', data: { contentLength: 4 * 1048576 } })
      emit({ event: 'Progress', data: { chunkLength: 1048576 } })
      emit({ event: 'Progress', data: { chunkLength: 1048575 } })
      emit({ event: 'Progress', data: { chunkLength: 2 * 1048576 + 1 } })
      emit({ event: 'Progress', data: { chunkLength: 10 } })
      emit({ event: 'Finished' })
    })
    expect(seen).toEqual([0, 25, 49, 100, 100, 100])
    expect(store.downloaded).toBe(4 * 1048576 + 10)
    expect(store.total).toBe(4 * 1048576)
    expect(host.calls.at(-1)?.[0]).toBe('process.restart')
    expect(store.installing).toBe(false)
    expect(failures).toEqual([])
    expect(host.listeners()).toEqual([])
  })

  it('without a content length the figure stays at 0 until the end', async () => {
    const { store, seen } = await installing((emit) => {
      emit({ event: 'Started', data: { contentLength: null } })
      emit({ event: 'Progress', data: { chunkLength: 5000 } })
      emit({ event: 'Finished' })
    })
    expect(seen).toEqual([0, 0, 100])
    expect(store.total).toBe(0)
  })

  it('a failure toasts, clears the progress and allows another attempt', async () => {
    const { host, store, failures } = await installing(async (emit) => {
      emit({ event: 'Started', data: { contentLength: 10 } })
      emit({ event: 'Progress', data: { chunkLength: 5 } })
      throw new Error('签名校验失败')
    })
    expect(failures).toEqual([INSTALL_FAILED])
    expect(INSTALL_FAILED).toBe('更新失败，请稍后重试')
    expect(store.progress).toBeNull()
    expect(store.installing).toBe(false)
    expect(host.calls.map(([c]) => c)).not.toContain('process.restart')
    host.handlers['updater.downloadAndInstall'] = () => undefined
    await store.install()
    expect(host.calls.at(-1)?.[0]).toBe('process.restart')
  })
})
