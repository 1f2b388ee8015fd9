// The workspace layout as the page of route "/".
import type { PageRegistry } from '@/core/router/registry'

export const pages: PageRegistry = {
  layout: () => import('./WorkspaceLayout.vue'),
}
