// The entry page in the page registry.
import type { PageRegistry } from '@/core/router/registry'

export const pages: PageRegistry = {
  'account-entry': () => import('./AccountEntryView.vue'),
}
