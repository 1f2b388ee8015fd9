// The platform's tenant page.
import type { PageRegistry } from '@/core/router'

export const pages: PageRegistry = {
  tenants: () => import('./TenantsView.vue'),
}
