// The rules of a new password, counted the way the service counts them: bytes of UTF-8, 8 to 72.
import { z } from 'zod'

export const utf8Bytes = (text: string) => new TextEncoder().encode(text).length
export const withinPasswordBytes = (text: string) => utf8Bytes(text) >= 8 && utf8Bytes(text) <= 72

export const resetPasswordSchema = z
  .object({
    password: z.string().min(1, '请输入新密码').refine(withinPasswordBytes, '新密码需为8–72字节'),
    confirmation: z.string().min(1, '请再次输入新密码'),
  })
  .refine((values) => values.password === values.confirmation, {
    message: '两次输入的新密码不一致',
    path: ['confirmation'],
  })
