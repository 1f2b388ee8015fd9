// Calls of the role editors (tenant and platform), the tenant scope editor and the defaults for new tenants.
import { z } from 'zod'
import { api, type Read } from '@/core/api'

const catalogItem = z.object({
  id: z.string(),
  label: z.string(),
  disabled: z.boolean().optional(),
  superOnly: z.boolean().optional(),
})
const catalogPage = z.object({
  id: z.string(),
  title: z.string(),
  groupId: z.string().optional(),
  groupTitle: z.string().optional(),
  disabled: z.boolean().optional(),
  items: z.array(catalogItem),
})
const catalogModule = z.object({ title: z.string(), pages: z.array(catalogPage) })
const tenantCatalog = z.array(catalogModule)
const keys = z.array(z.string())
const policies = z.record(keys)

const tenantRole = z.object({ id: z.string(), name: z.string(), description: z.string(), enabled: z.boolean() })
export type TenantRole = Read<typeof tenantRole>

const rolePermissions = z.object({ catalog: tenantCatalog, policies, roles: z.array(tenantRole) })
export type RolePermissions = Read<typeof rolePermissions>

const platformRole = z.object({
  id: z.string(),
  name: z.string(),
  enabled: z.boolean(),
  permissions: keys,
  canEdit: z.boolean(),
  systemRole: z.string().optional(),
})
export type PlatformRole = Read<typeof platformRole>

const platformRoles = z.object({ catalog: z.array(catalogPage), canCreate: z.boolean(), items: z.array(platformRole) })
export type PlatformRoles = Read<typeof platformRoles>

const defaultRole = tenantRole.extend({ permissions: keys })
export type DefaultRole = Read<typeof defaultRole>

const path = (id: string) => encodeURIComponent(id)

// --- tenant roles --------------------------------------------------------------------------------------------------

export const fetchRolePermissions = () => api.get('/role-permissions', { read: rolePermissions })

/** Saves the permission sets of every role at once; the answer holds them as stored. */
export const saveRolePermissions = (sets: Record<string, string[]>) =>
  api.put('/role-permissions', { policies: sets }, { read: z.object({ policies }) })

export const createTenantRole = (body: { name: string; description: string }) =>
  api.post('/role-permissions/roles', body)

export const editTenantRole = (id: string, body: { name: string; description: string } | { enabled: boolean }) =>
  api.patch(`/role-permissions/roles/${path(id)}`, body)

export const deleteTenantRole = (id: string) => api.delete(`/role-permissions/roles/${path(id)}`)

export const reorderTenantRoles = (order: string[]) =>
  api.put('/role-permissions/order', { order }, { read: z.object({ roles: z.array(tenantRole) }) })

// --- platform roles ------------------------------------------------------------------------------------------------

export const fetchPlatformRoles = () => api.get('/saas/platform-roles', { read: platformRoles })

export const createPlatformRole = (body: { name: string; enabled: boolean }) =>
  api.post('/saas/platform-roles', { ...body, permissions: [] })

export const editPlatformRole = (id: string, body: { name: string; enabled: boolean } | { permissions: string[] }) =>
  api.patch(`/saas/platform-roles/${path(id)}`, body)

// --- scopes and defaults for new tenants ---------------------------------------------------------------------------

export const fetchScopeCatalog = () =>
  api.get('/saas/tenant-permissions', { read: z.object({ catalog: tenantCatalog }) })

export const saveTenantScope = (tenantId: string, permissions: string[]) =>
  api.put(`/saas/tenants/${path(tenantId)}/permissions`, { permissions })

export const fetchAdminDefaults = () =>
  api.get('/saas/tenant-admin-defaults', { read: z.object({ catalog: tenantCatalog, permissions: keys }) })

export const saveAdminDefaults = (permissions: string[]) => api.put('/saas/tenant-admin-defaults', { permissions })

export const fetchRoleDefaults = () =>
  api.get('/saas/tenant-role-defaults', { read: z.object({ roles: z.array(defaultRole), catalog: tenantCatalog }) })

export const saveRoleDefaults = (roles: DefaultRole[]) =>
  api.put('/saas/tenant-role-defaults', { roles }, { read: z.object({ roles: z.array(defaultRole) }) })
