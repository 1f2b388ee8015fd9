// Field rules of the sign-in, registration and credential change forms, as the schemas their forms validate with.
// Registration counts characters; the credential change counts UTF-8 bytes, because that is what the password hash
// takes.
import { z } from 'zod'

/** A letter, then 3 to 31 letters (either case), digits, "_", "." or "-". */
export const USERNAME_PATTERN = /^[A-Za-z][A-Za-z0-9_.-]{3,31}$/
/** "1", then 3 to 9, then nine digits. */
export const PHONE_PATTERN = /^1[3-9]\d{9}$/

/** Characters as a person counts them (code points, so a character outside the BMP is one). */
export const characterCount = (text: string): number => Array.from(text).length
export const utf8ByteCount = (text: string): number => new TextEncoder().encode(text).length

/** The sign-in form: the user name (sent trimmed) before the password (sent as typed). */
export const signInSchema = z.object({
  username: z.string().trim().min(1, '请输入登录账号'),
  password: z.string().min(1, '请输入密码'),
})

/** Trimmed, not empty, at most `max` characters. */
const namedText = (max: number, empty: string, tooLong: string) =>
  z
    .string()
    .trim()
    .min(1, empty)
    .refine((text) => characterCount(text) <= max, tooLong)

/** The registration form, in page order; every text is sent trimmed except the password, which is sent as typed. */
export const registrationSchema = z
  .object({
    companyName: namedText(50, '请输入公司名称', '公司名称最多 50 字'),
    contactName: namedText(20, '请输入联系人', '联系人最多 20 字'),
    phone: z.string().trim().regex(PHONE_PATTERN, '请输入 11 位手机号'),
    username: z.string().trim().regex(USERNAME_PATTERN, '4–32 位，字母开头，可含字母、数字和 . _ -'),
    password: z
      .string()
      .refine((password) => characterCount(password) >= 8, '密码至少 8 位')
      .refine((password) => characterCount(password) <= 72, '密码最多 72 位'),
    confirmation: z.string().min(1, '请再次输入密码'),
  })
  .superRefine((form, context) => {
    if (form.confirmation !== '' && form.confirmation !== form.password)
      context.addIssue({ code: 'custom', path: ['confirmation'], message: '两次输入的密码不一致' })
  })

export type RegistrationForm = z.input<typeof registrationSchema>

/** The registration body: the checked form without the confirmation. */
export function registrationRequest(form: z.output<typeof registrationSchema>) {
  const { companyName, contactName, password, phone, username } = form
  return { companyName, contactName, password, phone, username }
}

/** The credential change; `initialUsername` is the name being replaced. Each field shows its own message. */
export function credentialSchema(initialUsername: () => string) {
  return z
    .object({
      username: z
        .string()
        .min(1, '请输入新登录账号')
        .regex(USERNAME_PATTERN, '账号需为 4–32 位，字母开头，可含字母、数字和 . _ -，区分大小写')
        .refine((username) => username !== initialUsername(), '请设置与初始账号不同的新账号'),
      password: z
        .string()
        .min(1, '请输入新密码')
        .refine((password) => {
          const bytes = utf8ByteCount(password)
          return bytes >= 8 && bytes <= 72
        }, '密码需为 8–72 字节'),
      confirmation: z.string().min(1, '请再次输入新密码'),
    })
    .superRefine((form, context) => {
      if (form.confirmation !== '' && form.confirmation !== form.password)
        context.addIssue({ code: 'custom', path: ['confirmation'], message: '两次密码不一致' })
    })
}

export const SIGN_IN_HELP = '首次登录请联系管理员获取账号；忘记密码或需要开通账号时，请联系所属租户或平台'

/** The sign-in help text, followed by the platform's contacts in full-width brackets when it has any. */
export function signInHelpText(contacts: readonly { label: string; value: string }[]): string {
  if (contacts.length === 0) return SIGN_IN_HELP
  return `${SIGN_IN_HELP}（${contacts.map(({ label, value }) => `${label} ${value}`).join('，')}）`
}
