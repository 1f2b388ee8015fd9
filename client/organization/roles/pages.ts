// The role page of both workspaces.
import type { PageRegistry } from '@/core/router'

export const pages: PageRegistry = {
  roles: () => import('./RolesPage.vue'),
}
