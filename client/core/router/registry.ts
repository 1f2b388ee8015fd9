// The page registry: page keys to page components. Each feature folder contributes its own pages through a
// `pages.ts` beside its views that exports `pages` (for example `client/inventory/pages.ts`, or one page folder's
// own, `client/inventory/entry/pages.ts`); a key without an
// entry simply has no page yet, so its menu item, hub tab or fixed screen is left out.
import type { RouteComponent } from 'vue-router'
import type { HubPageKey, PageKey } from './menus'

/** Screens of the fixed routes, and the workspace layout itself. */
export type FixedPageKey =
  | 'login'
  | 'register'
  | 'select-workspace'
  | 'change-initial-credentials'
  | 'no-access'
  | 'phone-upload'
  | 'account-entry'
  | 'layout'

export type RegistryKey = PageKey | HubPageKey | FixedPageKey
export type PageComponent = RouteComponent | (() => Promise<RouteComponent | { default: RouteComponent }>)
export type PageRegistry = Partial<Record<RegistryKey, PageComponent>>

const contributions = import.meta.glob<PageRegistry>(['../../*/pages.ts', '../../*/*/pages.ts', '../*/pages.ts'], {
  eager: true,
  import: 'pages',
})

export function collectPages(modules: Record<string, PageRegistry | undefined>): PageRegistry {
  const registry: PageRegistry = {}
  for (const path of Object.keys(modules).sort()) Object.assign(registry, modules[path])
  return registry
}

export const pageRegistry: PageRegistry = collectPages(contributions)

export function hasPage(registry: PageRegistry, key: RegistryKey | undefined): boolean {
  return !!key && registry[key] !== undefined
}
