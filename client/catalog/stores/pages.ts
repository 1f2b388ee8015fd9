// The stores page (店铺管理) of the tenant workspace.
import type { PageRegistry } from '@/core/router/registry'

export const pages: PageRegistry = {
  'channel-accounts': () => import('./StoresView.vue'),
}
