// The editors' field rules, as the schemas their forms validate with. Lengths count characters as a person does.
import { z } from 'zod'

const characters = (text: string) => Array.from(text).length

const roleName = (max: number, empty: string) =>
  z
    .string()
    .trim()
    .min(1, empty)
    .refine((text) => characters(text) <= max, `角色名称最多 ${max} 个字`)

const description = z
  .string()
  .trim()
  .refine((text) => characters(text) <= 200, '角色说明最多 200 个字')

export const tenantRoleSchema = z.object({ name: roleName(40, '请填写角色名称'), description })
export type TenantRoleForm = z.input<typeof tenantRoleSchema>

export const platformRoleSchema = z.object({ name: roleName(80, '请输入角色名称'), enabled: z.boolean() })
export type PlatformRoleForm = z.input<typeof platformRoleSchema>

export const defaultRoleSchema = z.object({ name: roleName(40, '请输入角色名称'), description, enabled: z.boolean() })
export type DefaultRoleForm = z.input<typeof defaultRoleSchema>
