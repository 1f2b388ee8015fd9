// Puts the client foundation together: Pinia, the router with its guard, route services, the start-up controller,
// session expiry and workspace navigation. main.ts calls this once.
import { createApp, type App as VueApp, type Component } from 'vue'
import { createPinia, type Pinia } from 'pinia'
import type { Router, RouterHistory } from 'vue-router'
import { isApiError, reportFailure } from './api'
import {
  createAppRouter,
  createRouteServices,
  installNavigationGuard,
  pageRegistry,
  provideRouteServices,
} from './router'
import type { PageRegistry } from './router/registry'
import type { RouteServices } from './router/services'
import { fetchIdentityQuietly, fetchWorkspaces } from './session/api'
import type { Identity } from './session/identity'
import { createSessionExpiry, listenForSessionExpiry } from './session/expiry'
import { useIdentityStore } from './session/identityStore'
import { createStartupController, provideStartupController, type StartupController } from './session/startup'
import { provideWorkspaceNavigation } from './session/workspaces'

export interface Workbench {
  app: VueApp
  router: Router
  pinia: Pinia
  services: RouteServices
  startup: StartupController
  /** Stops listening for page events (tests create several workbenches in one page). */
  dispose(): void
}

export interface WorkbenchOptions {
  history?: RouterHistory
  registry?: PageRegistry
  /**
   * The answer to GET /auth/me asked before the application was created. The start-up of the first navigation
   * takes it instead of asking again; once that navigation is done it is never used.
   */
  identity?: Promise<Identity>
}

/** A 401 "UNAUTHENTICATED" from GET /auth/me: there is no session at all, so no workspace either. */
const noSession = (error: unknown) => isApiError(error) && error.status === 401 && error.code === 'UNAUTHENTICATED'

export function createWorkbench(root: Component, options: WorkbenchOptions = {}): Workbench {
  const registry = options.registry ?? pageRegistry
  const app = createApp(root)
  const pinia = createPinia()
  app.use(pinia)
  const identityStore = useIdentityStore(pinia)

  const router = createAppRouter({ history: options.history, registry })
  const services = provideRouteServices(
    createRouteServices({ router, registry, identity: () => identityStore.identity }),
  )
  identityStore.onSeatChange(() => services.resetMenus())

  // While the newest identity read says there is no session, the guard's workspace question would only be refused
  // the same way: it is answered with that refusal instead of a second request.
  let signedOut: unknown = null
  let early = options.identity ?? null
  const readIdentity = async () => {
    const answer = early ?? fetchIdentityQuietly()
    early = null
    try {
      const identity = await answer
      signedOut = null
      return identity
    } catch (error) {
      signedOut = noSession(error) ? error : null
      throw error
    }
  }

  const startup = provideStartupController(
    createStartupController({
      readIdentity,
      applyIdentity: (identity) => identityStore.apply(identity),
      buildMenus: (identity, markProgress) => {
        services.buildMenus(identity)
        markProgress(3)
        markProgress(4)
      },
      resetMenus: () => services.resetMenus(),
      menusBuilt: () => services.state.ready,
    }),
  )

  installNavigationGuard({
    router,
    startup,
    services,
    resetIdentity: () => identityStore.reset(),
    fetchWorkspaces: () => (signedOut ? Promise.reject(signedOut) : fetchWorkspaces({ quiet: true })),
    reportFailure,
  })

  const stopListening = listenForSessionExpiry(
    createSessionExpiry({
      router,
      fetchWorkspaces: () => fetchWorkspaces({ quiet: true }),
      resetStartup: () => startup.reset(),
      resetIdentity: () => identityStore.reset(),
      resetMenus: () => services.resetMenus(),
    }),
  )

  provideWorkspaceNavigation({ router, homePath: () => services.homePath() })
  app.use(router)
  void router.isReady().finally(() => {
    early = null
  })
  return { app, router, pinia, services, startup, dispose: stopListening }
}
