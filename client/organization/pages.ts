// The pages this folder contributes to the page registry (the platform's user management lives with the other
// platform pages in client/admin/users).
import type { PageRegistry } from '@/core/router'

export const pages: PageRegistry = {
  organization: () => import('./staff/OrganizationView.vue'),
  users: () => import('../admin/users/SaasUsersView.vue'),
  'company-profile': () => import('./company/CompanyView.vue'),
  'business-settings': () => import('./company/BusinessSettingsView.vue'),
  'account-options': () => import('./dictionary/BusinessDictionaryView.vue'),
}
