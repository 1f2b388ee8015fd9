// The navigation guard: establishes the session before a workspace page shows, forces the first-login credential
// change, keeps users inside their workspace and permissions, rewrites legacy paths and picks the home page.
// Every navigation takes a number; one that is no longer the latest when it resumes after waiting is cancelled.
import type { RouteLocationNormalized, RouteLocationRaw, Router } from 'vue-router'
import { ApiError, isApiError } from '../api/errors'
import { isSignedIn, workspaceKind, type Identity } from '../session/identity'
import { can } from '../session/permissions'
import type { WorkspaceEntry } from '../session/api'
import type { StartupController } from '../session/startup'
import { normalisePath, routePermission, type RouteAccessMeta } from './access'
import type { RouteServices } from './services'
import { createRequestCounter } from '../remote/requests'

export interface GuardOptions {
  router: Router
  startup: StartupController
  services: RouteServices
  resetIdentity: () => void
  /** GET /auth/workspaces without toast or expiry signal. */
  fetchWorkspaces: () => Promise<WorkspaceEntry[]>
  reportFailure: (error: unknown) => void
}

const CANCELLED = Symbol('navigation cancelled')
const CREDENTIALS_PATH = '/change-initial-credentials'

export function gamesSectionTarget(section: unknown): string {
  return section === 'game-servers' ? '/game-servers' : '/games'
}

export function createNavigationGuard(options: GuardOptions) {
  const { router, startup, services } = options
  const navigations = createRequestCounter()

  async function decide(to: RouteLocationNormalized, wait: <T>(work: Promise<T>) => Promise<T>) {
    // 1. public routes; the sign-in page drops whatever session state the page held
    if (to.meta.public === true) return true
    if (to.name === 'login') {
      startup.reset()
      return true
    }

    // 2. workspace choice
    if (to.path === '/select-workspace') {
      try {
        const identity = await wait(startup.initialize({ loadMenus: false }))
        if (identity.mustChangeCredentials) return { path: CREDENTIALS_PATH }
      } catch (error) {
        if (error === CANCELLED) throw error
      }
      try {
        await wait(options.fetchWorkspaces())
        return true
      } catch (error) {
        if (error === CANCELLED) throw error
        return { path: '/login', query: { expired: '1' } }
      }
    }

    // 3. identity first, and the first-login credential change before anything else
    const identity: Identity = await wait(startup.initialize({ loadMenus: false }))
    if (!isSignedIn(identity)) throw new ApiError(401, 'UNAUTHENTICATED', '')
    if (identity.mustChangeCredentials && to.path !== CREDENTIALS_PATH) {
      return { path: CREDENTIALS_PATH, query: { redirect: to.fullPath }, replace: true }
    }
    if (!identity.mustChangeCredentials && to.path === CREDENTIALS_PATH) {
      await wait(startup.initialize())
      return services.homePath()
    }
    if (to.path === CREDENTIALS_PATH) return true

    // 4. the full start-up with menus
    await wait(startup.initialize())
    const home = services.homePath()

    // 5. "/" leads to the home page of this identity
    if (to.redirectedFrom?.path === '/' && to.path !== home) return { path: home, query: to.query, hash: to.hash }

    // 6. menu routes were just registered: the same address may now be another route
    const now = router.resolve(to.fullPath)
    if (now.matched.at(-1)?.name !== to.matched.at(-1)?.name) {
      return { path: to.path, query: to.query, hash: to.hash }
    }

    // 7. legacy spellings of menu pages
    const normal = normalisePath(to.path)
    if (normal !== to.path && services.isMenuPage(normal)) return { path: normal, query: to.query, hash: to.hash }

    // 8.
    if (to.path === '/no-access') return true

    // 9. workspace and permission
    const kind = workspaceKind(identity)
    const meta = to.meta as RouteAccessMeta
    if (!services.pathAllowed(to.path, identity) || (meta.workspaces && !meta.workspaces.includes(kind))) return home
    const permission = routePermission(meta, kind)
    if (permission && !can(identity, permission)) return '/no-access'

    // 10. the old games page with sections
    if (to.path === '/games' && to.query.section !== undefined) {
      const { section, ...rest } = to.query
      return { path: gamesSectionTarget(section), query: rest, hash: to.hash }
    }

    // 11.
    return true
  }

  // 12. every failure ends in a redirect (or, while the start-up shows its error screen, passes)
  async function afterFailure(
    error: unknown,
    to: RouteLocationNormalized,
    wait: <T>(work: Promise<T>) => Promise<T>,
  ): Promise<RouteLocationRaw | boolean> {
    const status = isApiError(error) ? error.status : 0
    if (status === 401 || status === 403) {
      try {
        const entries = await wait(options.fetchWorkspaces())
        if (entries.some((entry) => entry.workspace === 'platform')) {
          return { path: '/select-workspace', query: { redirect: to.fullPath } }
        }
      } catch (inner) {
        if (inner === CANCELLED) throw inner
      }
    } else if (startup.state.phase === 'error') {
      return true
    }
    options.resetIdentity()
    startup.reset()
    if (status !== 401) options.reportFailure(error)
    return {
      path: '/login',
      query: status === 401 ? { redirect: to.fullPath } : { redirect: to.fullPath, unavailable: '1' },
    }
  }

  return async function guard(to: RouteLocationNormalized): Promise<RouteLocationRaw | boolean> {
    const number = navigations.next()
    const wait = async <T>(work: Promise<T>): Promise<T> => {
      try {
        return await work
      } finally {
        // an error thrown by the work is replaced by the cancellation when the navigation is stale
        if (!navigations.isLatest(number)) throw CANCELLED
      }
    }
    try {
      return await decide(to, wait)
    } catch (error) {
      if (error === CANCELLED || !navigations.isLatest(number)) return false
      try {
        return await afterFailure(error, to, wait)
      } catch {
        return false
      }
    }
  }
}
