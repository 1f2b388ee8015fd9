// Saved views ("常用筛选") of the account list.
export { default as AccountSavedFilters } from './AccountSavedFilters.vue'
export { default as AccountViewNamePopover } from './AccountViewNamePopover.vue'
export { useAccountViewsStore, useAccountViews } from './store'
export { fetchAccountViews, storeAccountViews } from './api'
export * from './matching'
export * from './viewList'
export * from './ids'
export * from './types'
