// The inventory's pages in the page registry.
import type { PageRegistry } from '@/core/router/registry'

export const pages: PageRegistry = {
  accounts: () => import('./accounts/AccountsView.vue'),
}
