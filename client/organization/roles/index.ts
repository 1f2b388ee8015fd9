// What other pages use of the role editors: the scope dialog and the defaults sheets of the tenant page (the
// defaults belong on the platform settings page once it exists).
export { default as TenantPermissionsDialog } from './scopes/TenantPermissionsDialog.vue'
export { default as TenantAdminDefaultsDrawer } from './scopes/TenantAdminDefaultsDrawer.vue'
export { default as TenantRoleDefaultsDrawer } from './scopes/TenantRoleDefaultsDrawer.vue'
export { default as PermissionMatrix } from './PermissionMatrix.vue'
export type { ScopeTenant } from './scopes/scopeEditor'
