// The server editor's form, in page order. `parentId` "" is a region.
import { z } from 'zod'

export const serverForm = z.object({
  name: z.string().trim().min(1, '请填写名称').max(64, '最多 64 个字'),
  enabled: z.boolean(),
  code: z
    .string()
    .trim()
    .regex(/^[A-Z0-9]*$/, '编码为大写字母或数字')
    .max(32, '最多 32 个字'),
  parentId: z.string(),
})
export type ServerFormValues = z.input<typeof serverForm>

export const emptyServer: ServerFormValues = { name: '', enabled: true, code: '', parentId: '' }
