// The fixed routes: sign-in screens, public pages, the workspace layout with its redirects and settings hubs, and
// the catch-all. Menu pages are added per identity by the route services.
import { defineComponent, type Component } from 'vue'
import type { RouteRecordRaw } from 'vue-router'
import { SETTINGS_HUBS, PAGE_POLICIES } from './menus'
import type { PageComponent, PageRegistry, RegistryKey } from './registry'
import { LAYOUT_ROUTE } from './services'

/** Renders nothing: a fixed route whose screen has not been written yet keeps its path and guard behaviour. */
const NoScreen = defineComponent({ name: 'NoScreen', render: () => null })

/** `/settings?section=…` keeps the addresses of the old settings page working. */
export function legacySettingsTarget(section: unknown): string {
  switch (section) {
    case undefined:
    case null:
    case '':
      return '/settings/profile'
    case 'departments':
    case 'employees':
      return '/organization'
    case 'dictionary-items':
      return '/platforms'
    case 'game-servers':
      return '/game-servers'
    default:
      return '/games'
  }
}

export function fixedRoutes(registry: PageRegistry, fallbackLayout: Component): RouteRecordRaw[] {
  const screen = (key: RegistryKey): PageComponent => registry[key] ?? NoScreen

  const hubRoutes: RouteRecordRaw[] = SETTINGS_HUBS.flatMap((hub) =>
    hub.tabs
      .filter((tab) => registry[tab.page] !== undefined)
      .map((tab) => ({
        path: tab.path.slice(1),
        name: `hub:${hub.id}:${tab.path}`,
        component: registry[tab.page] as PageComponent,
        meta: {
          workspaces: tab.workspaces,
          tenantPermission: (tab.policy && PAGE_POLICIES[tab.policy].tenant) ?? '',
          platformPermission: (tab.policy && PAGE_POLICIES[tab.policy].platform) ?? '',
          settings: true,
          settingsHub: hub.id,
          title: tab.label,
        },
      })),
  )

  const accountEntry: RouteRecordRaw[] = registry['account-entry']
    ? [
        {
          path: 'account-entry',
          name: 'account-entry',
          component: registry['account-entry'],
          meta: { workspaces: ['tenant'], tenantPermission: 'account.create', platformPermission: '' },
        },
      ]
    : []

  return [
    { path: '/login', name: 'login', component: screen('login') },
    { path: '/register', name: 'register', component: screen('register'), meta: { public: true } },
    { path: '/select-workspace', name: 'select-workspace', component: screen('select-workspace') },
    {
      path: '/change-initial-credentials',
      name: 'change-initial-credentials',
      component: screen('change-initial-credentials'),
    },
    { path: '/no-access', name: 'no-access', component: screen('no-access') },
    { path: '/m/upload/:token', name: 'phone-upload', component: screen('phone-upload'), meta: { public: true } },
    {
      path: '/',
      name: LAYOUT_ROUTE,
      component: registry.layout ?? fallbackLayout,
      children: [
        { path: '', name: 'shop-home', redirect: '/workbench' },
        ...accountEntry,
        { path: 'profile', redirect: '/settings/profile' },
        { path: 'platform-users', redirect: '/users' },
        { path: 'settings/users', redirect: '/users' },
        { path: 'platform-roles', redirect: '/settings/roles' },
        { path: 'settings/tenants', redirect: '/tenants' },
        {
          path: 'settings',
          redirect: (to) => ({
            path: legacySettingsTarget(to.query.section),
            query: {},
          }),
        },
        ...hubRoutes,
      ],
    },
    { path: '/:pathMatch(.*)*', name: 'unmatched', component: screen('no-access') },
  ]
}
