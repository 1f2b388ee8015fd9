// Route services: the menus of the current identity, registered as routes of the workspace layout, and the access
// questions asked against them (canVisit, home path, safe redirect, hub entries, tab groups).
import { computed, reactive, shallowRef, type ComputedRef } from 'vue'
import type { RouteLocationRaw, RouteRecordRaw, Router } from 'vue-router'
import { workspaceKind, type Identity } from '../session/identity'
import {
  canVisit as canVisitFor,
  homePath as homePathFor,
  hubEntries as hubEntriesFor,
  menuTree,
  pathAllowed as pathAllowedFor,
  safeRedirect as safeRedirectFor,
  tabGroupOf as tabGroupFor,
  visibleMenuList,
  visibleTree as visibleTreeOf,
  type HubEntry,
  type MenuState,
  type MenuTreeNode,
  type TabGroup,
} from './access'
import { PAGE_POLICIES, type MenuNode } from './menus'
import type { PageComponent, PageRegistry } from './registry'

export const LAYOUT_ROUTE = 'shop'
export const menuRouteName = (node: MenuNode) => `menu:${node.id}`

export interface RouteServicesOptions {
  router: Router
  registry: PageRegistry
  /** The current identity (the identity store's record). */
  identity: () => Identity
}

export interface RouteServices {
  readonly state: MenuState & { resetCount: number }
  readonly menusReady: ComputedRef<boolean>
  readonly visibleMenus: ComputedRef<readonly MenuNode[]>
  readonly tree: ComputedRef<MenuTreeNode[]>
  /** Paths of the registered menu items to their labels: the menu pages. */
  readonly pageTitles: ComputedRef<ReadonlyMap<string, string>>
  buildMenus(identity: Identity): void
  resetMenus(): void
  isMenuPage(path: string): boolean
  pathAllowed(path: string, identity?: Identity): boolean
  canVisit(target: RouteLocationRaw, identity?: Identity): boolean
  homePath(identity?: Identity): string
  safeRedirect(redirect: unknown, identity?: Identity): string
  visibleTree(): MenuTreeNode[]
  hubEntries(): HubEntry[]
  tabGroupOf(path: string, settingsHub?: string): TabGroup | undefined
}

export function createRouteServices(options: RouteServicesOptions): RouteServices {
  const { router, registry } = options
  const state = reactive({ ready: false, visible: [] as MenuNode[], resetCount: 0 })
  const removers = shallowRef<(() => void)[]>([])

  const unregister = () => {
    for (const remove of removers.value) remove()
    removers.value = []
  }

  const pageTitles = computed(
    () =>
      new Map(
        state.visible
          .filter((node) => node.type === 'item' && node.path)
          .map((node) => [node.path as string, node.label]),
      ),
  )
  const tree = computed(() => menuTree(state.visible))
  const who = (identity?: Identity) => identity ?? options.identity()

  const services: RouteServices = {
    state,
    menusReady: computed(() => state.ready),
    visibleMenus: computed(() => state.visible),
    tree,
    pageTitles,
    buildMenus(identity) {
      const visible = visibleMenuList(identity, registry)
      unregister()
      const added: (() => void)[] = []
      for (const node of visible) {
        if (node.type !== 'item' || !node.path || !node.pageKey) continue
        const policy = PAGE_POLICIES[node.pageKey]
        const record: RouteRecordRaw = {
          path: node.path.slice(1),
          name: menuRouteName(node),
          component: registry[node.pageKey] as PageComponent,
          meta: {
            workspaces: [node.scope],
            tenantPermission: policy.tenant ?? '',
            platformPermission: policy.platform ?? '',
            title: node.label,
          },
        }
        added.push(router.addRoute(LAYOUT_ROUTE, record))
      }
      removers.value = added
      state.visible = visible
      state.ready = true
    },
    resetMenus() {
      unregister()
      state.visible = []
      state.ready = false
      state.resetCount += 1
    },
    isMenuPage: (path) => pageTitles.value.has(path),
    pathAllowed: (path, identity) => pathAllowedFor(who(identity), path, state, registry),
    canVisit: (target, identity) => canVisitFor(who(identity), target, state, registry, router),
    homePath: (identity) => homePathFor(who(identity), state, registry),
    safeRedirect: (redirect, identity) => safeRedirectFor(who(identity), redirect, state, registry),
    visibleTree: () => visibleTreeOf(tree.value, (path) => services.canVisit(path)),
    hubEntries: () => hubEntriesFor(workspaceKind(who()), (path) => services.canVisit(path)),
    tabGroupOf: (path, settingsHub) =>
      tabGroupFor(
        path,
        services.visibleTree(),
        workspaceKind(who()),
        (target) => services.canVisit(target),
        settingsHub,
      ),
  }
  return services
}

let current: RouteServices | undefined

/** Makes these services the ones that `useRouteServices` returns (done once when the application starts). */
export function provideRouteServices(services: RouteServices): RouteServices {
  current = services
  return services
}

export function useRouteServices(): RouteServices {
  if (!current) throw new Error('route services are not set up')
  return current
}
