// The editor of one dictionary item.
import { z } from 'zod'

export const dictionaryItemSchema = z.object({
  id: z
    .string()
    .trim()
    .min(1, '请填写标识')
    .regex(/^[A-Za-z0-9_-]{1,64}$/, '标识只能包含字母、数字、_ 和 -，最多64个字符'),
  label: z.string().trim().min(1, '请填写名称').max(80, '请输入符合长度要求的内容'),
  enabled: z.boolean(),
})
export type DictionaryItemValues = z.input<typeof dictionaryItemSchema>
