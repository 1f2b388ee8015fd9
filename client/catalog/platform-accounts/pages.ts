// The platform's tenant-account page in the page registry.
import type { PageRegistry } from '@/core/router/registry'

export const pages: PageRegistry = {
  'platform-accounts': () => import('./PlatformAccountsView.vue'),
}
