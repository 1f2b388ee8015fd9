// The fixed screens this folder contributes to the page registry.
import type { PageRegistry } from '@/core/router'
// Most starts end on the sign-in page, so it comes with the first bundle: a chunk of its own was one more wait
// after the identity answer before the first window could show.
import LoginView from './LoginView.vue'

export const pages: PageRegistry = {
  login: LoginView,
  register: () => import('./RegisterView.vue'),
  'change-initial-credentials': () => import('./ChangeInitialCredentialsView.vue'),
  'select-workspace': () => import('./SelectWorkspaceView.vue'),
  'no-access': () => import('./NoAccessView.vue'),
}
