import { describe, expect, it, vi } from 'vitest'
import { fakeHost } from './fakeHost'
import { createWindowModeController, modeForPath, SHOW_FALLBACK_MS } from './windowMode'

const COMPACT = ['window.unmaximize', 'window.setMinSize', 'window.setSize', 'window.setResizable', 'window.setMaximizable', 'window.center']
const WORKSPACE = ['window.setResizable', 'window.setMaximizable', 'window.setMinSize', 'window.maximize']

describe('window mode by route', () => {
  it.each([
    ['/login', 'compact'],
    ['/register', 'compact'],
    ['/login/', 'compact'],
    ['/', 'workspace'],
    ['/select-workspace', 'workspace'],
    ['/change-credentials', 'workspace'],
    ['/inventory/accounts', 'workspace'],
    ['/login-help', 'workspace'],
  ])('%s → %s', (path, mode) => {
    expect(modeForPath(path)).toBe(mode)
  })
})

describe('the window-mode controller', () => {
  it('runs the compact sequence with its arguments, then shows the window once', async () => {
    const host = fakeHost()
    const controller = createWindowModeController(host)
    await controller.follow('/login')
    expect(host.calls).toEqual([
      ['window.unmaximize', {}],
      ['window.setMinSize', { width: 800, height: 600 }],
      ['window.setSize', { width: 800, height: 600 }],
      ['window.setResizable', { value: false }],
      ['window.setMaximizable', { value: false }],
      ['window.center', {}],
      ['window.show', {}],
    ])
    await controller.follow('/inventory')
    expect(host.calls.slice(7)).toEqual([
      ['window.setResizable', { value: true }],
      ['window.setMaximizable', { value: true }],
      ['window.setMinSize', { width: 1152, height: 720 }],
      ['window.maximize', {}],
    ])
    await controller.follow('/login')
    expect(host.calls.filter(([c]) => c === 'window.show')).toHaveLength(1)
    controller.stop()
  })

  it('queues quick changes so their sequences never interleave, and skips a mode already asked for', async () => {
    // Every command takes a moment, so sequences that were not queued would mix.
    const host = fakeHost()
    for (const name of [...new Set([...COMPACT, ...WORKSPACE])])
      host.handlers[name] = () => new Promise<void>((resolve) => setTimeout(resolve, 1))
    const controller = createWindowModeController(host)
    void controller.follow('/login')
    void controller.follow('/home')
    void controller.follow('/stores')
    const done = controller.follow('/register')
    await done
    expect(host.calls.map(([c]) => c)).toEqual([...COMPACT, 'window.show', ...WORKSPACE, ...COMPACT])
    controller.stop()
  })

  it('sends the whole sequence and the show without waiting for any reply', async () => {
    const host = fakeHost({ 'window.unmaximize': () => new Promise(() => {}) })
    const controller = createWindowModeController(host)
    void controller.follow('/login')
    await Promise.resolve()
    expect(host.calls.map(([c]) => c)).toEqual([...COMPACT, 'window.show'])
    expect(controller.shown).toBe(true)
    controller.stop()
  })

  it('shows the window at 3 s when no route arrives, and only once', async () => {
    vi.useFakeTimers()
    try {
      const host = fakeHost()
      const controller = createWindowModeController(host)
      await vi.advanceTimersByTimeAsync(SHOW_FALLBACK_MS - 1)
      expect(host.calls).toEqual([])
      await vi.advanceTimersByTimeAsync(1)
      expect(host.calls.map(([c]) => c)).toEqual(['window.show'])
      await controller.follow('/login')
      await vi.advanceTimersByTimeAsync(10 * SHOW_FALLBACK_MS)
      expect(host.calls.map(([c]) => c)).toEqual(['window.show', ...COMPACT])
      controller.stop()
    } finally {
      vi.useRealTimers()
    }
  })

  it('ignores failing window commands and a failing show', async () => {
    const host = fakeHost({
      'window.setMinSize': () => Promise.reject(new Error('denied')),
      'window.center': () => Promise.reject(new Error('no display')),
      'window.show': () => Promise.reject(new Error('gone')),
    })
    const controller = createWindowModeController(host)
    await expect(controller.follow('/login')).resolves.toBeUndefined()
    expect(host.calls.map(([c]) => c)).toEqual([...COMPACT, 'window.show'])
    await controller.follow('/home')
    expect(host.calls.map(([c]) => c).slice(-4)).toEqual(WORKSPACE)
    controller.stop()
  })
})
