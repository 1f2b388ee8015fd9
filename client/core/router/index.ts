// Routes, the page registry and the route services.
import { createRouter, createWebHistory, type Router, type RouterHistory } from 'vue-router'
import { createNavigationGuard, type GuardOptions } from './guard'
import { fixedRoutes } from './routes'
import { pageRegistry, type PageRegistry } from './registry'
import WorkspaceFrame from './WorkspaceFrame.vue'

export * from './menus'
export * from './access'
export * from './registry'
export { createRouteServices, provideRouteServices, useRouteServices, menuRouteName, LAYOUT_ROUTE } from './services'
export type { RouteServices, RouteServicesOptions } from './services'
export { createNavigationGuard, gamesSectionTarget, type GuardOptions } from './guard'
export { fixedRoutes, legacySettingsTarget } from './routes'

export function createAppRouter(options: { history?: RouterHistory; registry?: PageRegistry } = {}): Router {
  return createRouter({
    history: options.history ?? createWebHistory(),
    routes: fixedRoutes(options.registry ?? pageRegistry, WorkspaceFrame),
    scrollBehavior: (_to, _from, saved) => saved ?? undefined,
  })
}

export function installNavigationGuard(options: GuardOptions): () => void {
  return options.router.beforeEach(createNavigationGuard(options))
}

declare module 'vue-router' {
  interface RouteMeta {
    public?: boolean
    workspaces?: readonly ('platform' | 'tenant')[]
    tenantPermission?: string
    platformPermission?: string
    settings?: boolean
    settingsHub?: string
    title?: string
  }
}
