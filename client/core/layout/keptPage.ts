// What a kept page instance offers the page inside it: whether it is the one shown, and its own frozen route.
import { computed, inject, type ComputedRef, type InjectionKey, type Ref } from 'vue'
import { useRoute, type RouteLocationNormalizedLoaded } from 'vue-router'

export interface KeptPageContext {
  active: Readonly<Ref<boolean>>
  route: RouteLocationNormalizedLoaded
}

export const keptPageKey: InjectionKey<KeptPageContext> = Symbol('kept-page')

/**
 * Inside a kept page: `active` is false while the page is hidden, and `route` changes only when the page's own
 * full path does (`useRoute()` inside a kept page answers the same frozen route). Outside one, the page is always
 * active and sees the current route.
 */
export function useKeptPage(): { active: ComputedRef<boolean>; route: RouteLocationNormalizedLoaded } {
  const context = inject(keptPageKey, null)
  const route = context?.route ?? useRoute()
  return { active: computed(() => context?.active.value ?? true), route }
}
