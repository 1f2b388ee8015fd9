// Calls of the tenant page. The writing calls carry passwords or decide who may sign in: their bodies travel
// encrypted.
import { z } from 'zod'
import { api, type Read } from '@/core/api'

const tenant = z.object({
  id: z.string(),
  name: z.string(),
  code: z.string(),
  enabled: z.boolean(),
  customerService: z.boolean(),
  bindingCode: z.string(),
  permissions: z.array(z.string()).optional(),
  loginUsername: z.string(),
  isSuperAdmin: z.boolean().optional(),
})
export type Tenant = Read<typeof tenant>

const deletedTenant = z.object({
  id: z.string(),
  name: z.string(),
  code: z.string(),
  deletedAt: z.string().nullable().optional(),
  deletedBy: z.string(),
})
export type DeletedTenant = Read<typeof deletedTenant>

export interface NewTenant {
  name: string
  loginUsername: string
  loginPassword: string
  enabled: boolean
  customerService: boolean
}

export interface TenantChanges {
  name: string
  enabled: boolean
  customerService: boolean
}

export interface Confirmation {
  confirmName: string
  password: string
}

const path = (id: string) => `/saas/tenants/${encodeURIComponent(id)}`

export const fetchTenants = () => api.get('/saas/tenants', { read: z.object({ items: z.array(tenant) }) })
export const fetchDeletedTenants = () =>
  api.get('/saas/tenants/deleted', { read: z.object({ items: z.array(deletedTenant) }) })
export const createTenant = (body: NewTenant) => api.encryptedPost('/saas/tenants', body)
export const editTenant = (id: string, body: TenantChanges) => api.encryptedPatch(path(id), body)
export const deleteTenant = (id: string, body: Confirmation) => api.encryptedPost(`${path(id)}/delete`, body)
export const purgeTenant = (id: string, body: Confirmation) => api.encryptedPost(`${path(id)}/purge`, body)
