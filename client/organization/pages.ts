// The pages this folder contributes to the page registry.
import type { PageRegistry } from '@/core/router'

export const pages: PageRegistry = {
  organization: () => import('./staff/OrganizationView.vue'),
  'company-profile': () => import('./company/CompanyView.vue'),
  'business-settings': () => import('./company/BusinessSettingsView.vue'),
  'account-options': () => import('./dictionary/BusinessDictionaryView.vue'),
}
