import { describe, expect, it } from 'vitest'
import { createApp, defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { fakeHost } from './fakeHost'
import { installHostIntegration, platformName } from './index'

const Page = defineComponent({ render: () => h('div') })
const router = () =>
  createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/login', component: Page },
      { path: '/register', component: Page },
      { path: '/:rest(.*)*', component: Page },
    ],
  })

describe('installHostIntegration', () => {
  it('inside the host: marks the platform, follows the route with the window and checks for updates', async () => {
    ;(window as unknown as Record<string, unknown>).__CX_OS__ = { platform: 'linux' }
    try {
      const host = fakeHost({ 'app.version': () => '0.0.1-alpha.1', 'updater.check': () => null })
      const r = router()
      const app = createApp(Page)
      const integration = installHostIntegration(app, r, { host })
      expect(document.body.getAttribute('data-platform')).toBe('linux')
      await r.push('/login')
      await r.isReady()
      await integration.windowMode!.settled()
      await r.push('/inventory/accounts')
      await integration.windowMode!.settled()
      await Promise.resolve()
      expect(document.documentElement.dataset.windowMode).toBe('workspace')
      await r.push('/register')
      await integration.windowMode!.settled()
      await Promise.resolve()
      expect(document.documentElement.dataset.windowMode).toBe('compact')
      const commands = host.calls.map(([c]) => c).filter((c) => c.startsWith('window.'))
      expect(commands).toEqual([
        'window.unmaximize', 'window.setMinSize', 'window.setSize', 'window.setResizable', 'window.setMaximizable', 'window.center',
        'window.show',
        'window.setResizable', 'window.setMaximizable', 'window.setMinSize', 'window.maximize',
        'window.unmaximize', 'window.setMinSize', 'window.setSize', 'window.setResizable', 'window.setMaximizable', 'window.center',
      ])
      expect(host.calls.map(([c]) => c)).toContain('updater.check')
      integration.dispose()
    } finally {
      delete (window as unknown as Record<string, unknown>).__CX_OS__
    }
  })

  it('in a browser: marks "web" and sends nothing', async () => {
    const r = router()
    const integration = installHostIntegration(createApp(Page), r, { host: null })
    await r.push('/login')
    expect(document.body.getAttribute('data-platform')).toBe('web')
    expect(integration.windowMode).toBeNull()
    expect(integration.updates.desktop).toBe(false)
    expect(platformName({})).toBe('web')
    expect(platformName({ __CX_HOST__: {}, __CX_OS__: { platform: 'macos' } })).toBe('macos')
  })
})
