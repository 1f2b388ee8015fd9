// Field rules of the sign-in, registration and credential change forms. Registration counts characters; the
// credential change counts UTF-8 bytes, because that is what the password hash takes.

/** A letter, then 3 to 31 letters (either case), digits, "_", "." or "-". */
export const USERNAME_PATTERN = /^[A-Za-z][A-Za-z0-9_.-]{3,31}$/
/** "1", then 3 to 9, then nine digits. */
export const PHONE_PATTERN = /^1[3-9]\d{9}$/

/** Characters as a person counts them (code points, so a character outside the BMP is one). */
export const characterCount = (text: string): number => Array.from(text).length
export const utf8ByteCount = (text: string): number => new TextEncoder().encode(text).length

export interface SignInForm {
  username: string
  password: string
}

/** The first message of the sign-in form (user name before password), or '' when it may be sent. */
export function signInMessage(form: SignInForm): string {
  if (form.username.trim() === '') return '请输入登录账号'
  if (form.password === '') return '请输入密码'
  return ''
}

export interface RegistrationForm {
  companyName: string
  contactName: string
  phone: string
  username: string
  password: string
  confirmation: string
}

export type RegistrationField = keyof RegistrationForm

type Check<F> = (form: F) => string

function lengthCheck(value: string, max: number, empty: string, tooLong: string): string {
  const trimmed = value.trim()
  if (trimmed === '') return empty
  return characterCount(trimmed) > max ? tooLong : ''
}

/** In the order the fields stand on the page; only the first failing one is shown. */
const REGISTRATION_CHECKS: readonly (readonly [RegistrationField, Check<RegistrationForm>])[] = [
  ['companyName', (f) => lengthCheck(f.companyName, 50, '请输入公司名称', '公司名称最多 50 字')],
  ['contactName', (f) => lengthCheck(f.contactName, 20, '请输入联系人', '联系人最多 20 字')],
  ['phone', (f) => (PHONE_PATTERN.test(f.phone.trim()) ? '' : '请输入 11 位手机号')],
  ['username', (f) => (USERNAME_PATTERN.test(f.username.trim()) ? '' : '4–32 位，字母开头，可含字母、数字和 . _ -')],
  [
    'password',
    (f) => {
      const count = characterCount(f.password)
      if (count < 8) return '密码至少 8 位'
      return count > 72 ? '密码最多 72 位' : ''
    },
  ],
  [
    'confirmation',
    (f) => {
      if (f.confirmation === '') return '请再次输入密码'
      return f.confirmation === f.password ? '' : '两次输入的密码不一致'
    },
  ],
]

export interface FirstProblem<Field extends string> {
  field: Field
  message: string
}

export function firstRegistrationProblem(form: RegistrationForm): FirstProblem<RegistrationField> | null {
  for (const [field, check] of REGISTRATION_CHECKS) {
    const message = check(form)
    if (message) return { field, message }
  }
  return null
}

/** The registration body: every text trimmed except the password, which is sent as typed. */
export function registrationRequest(form: RegistrationForm) {
  return {
    companyName: form.companyName.trim(),
    contactName: form.contactName.trim(),
    password: form.password,
    phone: form.phone.trim(),
    username: form.username.trim(),
  }
}

export interface CredentialForm {
  username: string
  password: string
  confirmation: string
}

export type CredentialMessages = Record<keyof CredentialForm, string>

/** Every field's own message ('' when it passes); `initialUsername` is the name being replaced. */
export function credentialMessages(form: CredentialForm, initialUsername: string): CredentialMessages {
  let username = ''
  if (form.username === '') username = '请输入新登录账号'
  else if (!USERNAME_PATTERN.test(form.username))
    username = '账号需为 4–32 位，字母开头，可含字母、数字和 . _ -，区分大小写'
  else if (form.username === initialUsername) username = '请设置与初始账号不同的新账号'

  let password = ''
  if (form.password === '') password = '请输入新密码'
  else {
    const bytes = utf8ByteCount(form.password)
    if (bytes < 8 || bytes > 72) password = '密码需为 8–72 字节'
  }

  let confirmation = ''
  if (form.confirmation === '') confirmation = '请再次输入新密码'
  else if (form.confirmation !== form.password) confirmation = '两次密码不一致'

  return { username, password, confirmation }
}

export const hasMessages = (messages: Record<string, string>): boolean =>
  Object.values(messages).some((message) => message !== '')

export const SIGN_IN_HELP = '首次登录请联系管理员获取账号；忘记密码或需要开通账号时，请联系所属租户或平台'

/** The sign-in help text, followed by the platform's contacts in full-width brackets when it has any. */
export function signInHelpText(contacts: readonly { label: string; value: string }[]): string {
  if (contacts.length === 0) return SIGN_IN_HELP
  return `${SIGN_IN_HELP}（${contacts.map(({ label, value }) => `${label} ${value}`).join('，')}）`
}
