// The platform's user management (the page also answers in a tenant workspace, where it lists that tenant's logins).
import type { PageRegistry } from '@/core/router'

export const pages: PageRegistry = {
  users: () => import('./SaasUsersView.vue'),
}
