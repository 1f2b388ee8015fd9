// The fields of the tenant dialog and of the delete and purge confirmation, as the schemas their forms check.
import { z } from 'zod'
import { LOGIN_RULE_MESSAGE, confirmsName, validLogin } from './tenantRows'

const characters = (text: string) => Array.from(text).length

const name = z
  .string()
  .trim()
  .min(1, '请输入租户名称')
  .refine((text) => characters(text) <= 80, '租户名称最多 80 个字')

export const tenantEditSchema = z.object({ name, enabled: z.boolean(), customerService: z.boolean() })
export type TenantEditForm = z.input<typeof tenantEditSchema>

/** Creating: the first administrator's login (sent trimmed) and password (its length is the service's rule). */
export const tenantCreateSchema = z.object({
  name,
  loginUsername: z
    .string()
    .trim()
    .min(1, '请输入登录账号')
    .refine((login) => login === '' || validLogin(login), LOGIN_RULE_MESSAGE),
  loginPassword: z.string().min(1, '请输入登录密码'),
  enabled: z.boolean(),
  customerService: z.boolean(),
})
export type TenantCreateForm = z.input<typeof tenantCreateSchema>

export function confirmationSchema(tenantName: () => string) {
  return z.object({
    confirmName: z.string().refine((typed) => confirmsName(typed, tenantName()), '名称不一致'),
    password: z.string().min(1, '请输入当前登录密码'),
  })
}
