// The game editor's form, in page order.
import { z } from 'zod'

export const gameForm = z.object({
  name: z.string().trim().min(1, '请填写名称').max(100, '最多 100 个字'),
  enabled: z.boolean(),
  code: z
    .string()
    .trim()
    .regex(/^[A-Z0-9]*$/, '编码为大写字母或数字')
    .max(32, '最多 32 个字'),
  vendor: z.string().trim().max(32, '最多 32 个字'),
})
export type GameFormValues = z.input<typeof gameForm>

export const emptyGame: GameFormValues = { name: '', enabled: true, code: '', vendor: '' }
