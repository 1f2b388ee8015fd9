// Puts the desktop host's side of the client in place: the platform mark, the window that follows the route and
// the update checks. Kept apart from the folder's index so that the first bundle carries none of the update card.
import type { App } from 'vue'
import type { Router } from 'vue-router'
import { getHost, getOs, type HostBridge } from './bridge'
import { keepClientFiles } from './offlineShell'
import { createUpdateStore, UPDATE_STORE, type UpdateStore } from './updates'
import { createWindowModeController, modeForPath, type WindowModeController } from './windowMode'

export interface HostIntegration {
  host: HostBridge | null
  updates: UpdateStore
  windowMode: WindowModeController | null
  dispose(): void
}

export interface HostIntegrationOptions {
  host?: HostBridge | null
  document?: Document
  updates?: UpdateStore
}

/** Marks the platform, sizes and shows the host window by route, and runs the update checks inside the host. */
export function installHostIntegration(app: App, router: Router, options: HostIntegrationOptions = {}): HostIntegration {
  const host = options.host === undefined ? getHost() : options.host
  const doc = options.document ?? document
  doc.body.setAttribute('data-platform', host ? getOs()?.platform || 'web' : 'web')

  const updates = options.updates ?? createUpdateStore({ host })
  app.provide(UPDATE_STORE, updates)
  if (!host) {
    void keepClientFiles()
    return { host, updates, windowMode: null, dispose: () => {} }
  }

  const windowMode = createWindowModeController(host)
  let removeHook: (() => void) | null = null
  let disposed = false
  // The root element names the mode the window is in once its commands have run (styles and host tests read it).
  const follow = (path: string) =>
    void windowMode.follow(path).then(() => {
      if (!disposed) doc.documentElement.dataset.windowMode = modeForPath(router.currentRoute.value.path)
    })
  void router.isReady().then(() => {
    if (disposed) return
    follow(router.currentRoute.value.path)
    removeHook = router.afterEach((to) => follow(to.path))
  })
  updates.start()
  return {
    host,
    updates,
    windowMode,
    dispose() {
      disposed = true
      removeHook?.()
      windowMode.stop()
      updates.stop()
    },
  }
}
