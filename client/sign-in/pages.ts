// The fixed screens this folder contributes to the page registry.
import type { PageRegistry } from '@/core/router'

export const pages: PageRegistry = {
  login: () => import('./LoginView.vue'),
  register: () => import('./RegisterView.vue'),
  'change-initial-credentials': () => import('./ChangeInitialCredentialsView.vue'),
  'select-workspace': () => import('./SelectWorkspaceView.vue'),
  'no-access': () => import('./NoAccessView.vue'),
}
