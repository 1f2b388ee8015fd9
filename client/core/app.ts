// Puts the client foundation together: Pinia, the router with its guard, route services, the start-up controller,
// session expiry and workspace navigation. main.ts calls this once.
import { createApp, type App as VueApp, type Component } from 'vue'
import { createPinia, type Pinia } from 'pinia'
import type { Router, RouterHistory } from 'vue-router'
import { reportFailure } from './api'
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

export function createWorkbench(
  root: Component,
  options: { history?: RouterHistory; registry?: PageRegistry } = {},
): Workbench {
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

  const startup = provideStartupController(
    createStartupController({
      readIdentity: fetchIdentityQuietly,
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
    fetchWorkspaces: () => fetchWorkspaces({ quiet: true }),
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
  return { app, router, pinia, services, startup, dispose: stopListening }
}
