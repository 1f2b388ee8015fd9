// What happens when the service says the session is gone ("auth-expired" from the API client).
import type { Router } from 'vue-router'
import { AUTH_EXPIRED_EVENT } from '../api/client'
import type { WorkspaceEntry } from './api'

export interface SessionExpiryOptions {
  router: Router
  fetchWorkspaces: () => Promise<WorkspaceEntry[]>
  resetStartup: () => void
  resetIdentity: () => void
  resetMenus: () => void
}

const UNTOUCHED_PATHS = ['/login', '/select-workspace']

export function createSessionExpiry(options: SessionExpiryOptions): () => Promise<void> {
  let handling: Promise<void> | null = null

  async function handle() {
    const route = options.router.currentRoute.value
    if (UNTOUCHED_PATHS.includes(route.path)) return
    const redirect = route.fullPath
    let entries: WorkspaceEntry[] = []
    try {
      entries = await options.fetchWorkspaces()
    } catch {
      entries = []
    }
    if (entries.some((entry) => entry.workspace === 'platform')) {
      options.resetStartup()
      await options.router.replace({ path: '/select-workspace', query: { redirect } })
      return
    }
    options.resetIdentity()
    options.resetMenus()
    await options.router.replace({ path: '/login', query: { redirect, expired: '1' } })
  }

  // A second event while one is handled joins the running handling.
  return () => {
    handling ??= handle()
      .catch(() => undefined)
      .finally(() => {
        handling = null
      })
    return handling
  }
}

export function listenForSessionExpiry(handler: () => unknown, target: EventTarget = window): () => void {
  const listener = () => void handler()
  target.addEventListener(AUTH_EXPIRED_EVENT, listener)
  return () => target.removeEventListener(AUTH_EXPIRED_EVENT, listener)
}
