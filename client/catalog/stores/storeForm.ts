// The store editor's form: its values, the rules with the editor's messages, and the bodies it sends.
import { z } from 'zod'
import type { Distribution, SessionImport, Store, StoreSettings } from './api'
import { offersPersonal } from './stores'

export type LoginMethod = 'agent' | 'import'

export interface WindowRow {
  start: string
  end: string
}
export interface BandRow {
  min: string
  max: string
  ratio: string
  markup: string
}

export interface StoreFormValues {
  channelCode: string
  accountType: 'merchant' | 'personal'
  storeName: string
  loginMethod: LoginMethod
  loginAccount: string
  password: string
  curl: string
  sellerPhone: string
  contactQq: string
  contactWechat: string
  subAccountId: string
  listDelayMinutes: string
  intervalSeconds: string
  pushEnabled: boolean
  enabled: boolean
  notes: string
  renovateEnabled: boolean
  renovateWindows: WindowRow[]
  renovateAfterDays: string
  renovateDailyLimit: string
  renovateGameIds: string[]
  ratio: string
  markup: string
  priceRanges: BandRow[]
}

const DEFAULTS = {
  listDelayMinutes: 0,
  intervalSeconds: 3,
  pushEnabled: true,
  renovateEnabled: false,
  renovateWindows: [{ start: '09:00', end: '22:00' }],
  renovateAfterDays: 7,
  renovateDailyLimit: 100,
  renovateGameIds: [] as string[],
  ratio: 100,
  markup: '0.00',
  priceRanges: [] as Distribution['priceRanges'],
}

/** The form of a new store (first platform chosen) or of an existing one. */
export function formValues(store: Store | null, firstPlatform = ''): StoreFormValues {
  const d = { ...DEFAULTS, ...(store?.distribution ?? {}) }
  return {
    channelCode: store?.channelCode ?? firstPlatform,
    accountType: store?.accountType ?? 'merchant',
    storeName: store?.storeName ?? '',
    loginMethod: 'agent',
    loginAccount: '',
    password: '',
    curl: '',
    sellerPhone: store?.sellerPhone ?? '',
    contactQq: store?.contactQq ?? '',
    contactWechat: store?.contactWechat ?? '',
    subAccountId: store?.subAccountId ?? '',
    listDelayMinutes: String(d.listDelayMinutes),
    intervalSeconds: String(d.intervalSeconds),
    pushEnabled: d.pushEnabled,
    enabled: store?.enabled ?? true,
    notes: store?.notes ?? '',
    renovateEnabled: d.renovateEnabled,
    renovateWindows: d.renovateWindows.map((w) => ({ ...w })),
    renovateAfterDays: String(d.renovateAfterDays),
    renovateDailyLimit: String(d.renovateDailyLimit),
    renovateGameIds: [...d.renovateGameIds],
    ratio: String(d.ratio),
    markup: String(d.markup),
    priceRanges: d.priceRanges.map((b) => ({ min: b.min, max: b.max, ratio: String(b.ratio), markup: b.markup })),
  }
}

const ID_CHARS = /^[A-Za-z0-9_-]*$/
const CLOCK = /^([01]\d|2[0-3]):[0-5]\d$/
const MONEY = /^-?\d{1,8}(\.\d{1,2})?$/
const PLAIN_MONEY = /^\d{1,8}(\.\d{1,2})?$/

function whole(min: number, max: number) {
  return z.string().superRefine((text, ctx) => {
    const value = text.trim()
    if (!/^-?\d+$/.test(value)) ctx.addIssue({ code: 'custom', message: '须为整数' })
    else if (Number(value) < min) ctx.addIssue({ code: 'custom', message: `最小 ${min}` })
    else if (Number(value) > max) ctx.addIssue({ code: 'custom', message: `最大 ${max}` })
  })
}

const markupText = z.string().refine((v) => MONEY.test(v.trim()), '须为金额，最多两位小数，可为负数')
const cents = (text: string) => Math.round(Number(text) * 100)

const windowRow = z
  .object({
    start: z.string().regex(CLOCK, '格式为 HH:MM'),
    end: z.string().regex(CLOCK, '格式为 HH:MM'),
  })
  .superRefine((w, ctx) => {
    if (CLOCK.test(w.start) && CLOCK.test(w.end) && w.end <= w.start)
      ctx.addIssue({ code: 'custom', path: ['end'], message: '须晚于开始时间' })
  })

const bandRow = z
  .object({
    min: z.string().refine((v) => PLAIN_MONEY.test(v.trim()), '须为金额，最多两位小数'),
    max: z.string().refine((v) => v.trim() === '' || PLAIN_MONEY.test(v.trim()), '须为金额，最多两位小数'),
    ratio: whole(1, 1000),
    markup: markupText,
  })
  .superRefine((b, ctx) => {
    const min = b.min.trim(),
      max = b.max.trim()
    if (max !== '' && PLAIN_MONEY.test(min) && PLAIN_MONEY.test(max) && cents(max) <= cents(min))
      ctx.addIssue({ code: 'custom', path: ['max'], message: '须大于最小价格' })
  })

/** The first problem of one row and the part of the row it is about; nothing when the row is fine. */
function rowProblem(schema: z.ZodTypeAny, row: unknown): { part: string; message: string } | undefined {
  const result = schema.safeParse(row)
  if (result.success) return undefined
  const issue = result.error.issues[0]
  return { part: String(issue.path[0] ?? ''), message: issue.message }
}
export const windowProblem = (row: WindowRow) => rowProblem(windowRow, row)
export const bandProblem = (row: BandRow) => rowProblem(bandRow, row)

/** The rules; `creating` decides whether the login method and the cURL take part. */
export function storeFormSchema(creating: boolean) {
  return z
    .object({
      channelCode: z.string().min(1, '请选择平台'),
      accountType: z.enum(['merchant', 'personal']),
      storeName: z.string().refine((v) => v.trim().length <= 50, '最多 50 个字'),
      loginMethod: z.enum(['agent', 'import']),
      loginAccount: z.string().refine((v) => v.trim().length <= 100, '最多 100 个字符'),
      password: z.string().max(64, '最多 64 个字符'),
      curl: z.string().max(65536, '内容过长'),
      sellerPhone: z
        .string()
        .refine((v) => v === '' || /^[0-9+-]{5,20}$/.test(v), '只能包含数字、加号或短横线，5 到 20 位'),
      contactQq: z.string().refine((v) => v === '' || /^[1-9]\d{4,11}$/.test(v), '须为 5 到 12 位数字'),
      contactWechat: z
        .string()
        .refine((v) => ID_CHARS.test(v), '只能包含字母、数字、下划线或短横线')
        .refine((v) => v === '' || (v.length >= 5 && v.length <= 30), '5 到 30 位'),
      subAccountId: z.string().refine((v) => ID_CHARS.test(v) && v.length <= 64, '只能包含字母、数字、下划线或短横线'),
      listDelayMinutes: whole(0, 1440),
      intervalSeconds: whole(0, 600),
      pushEnabled: z.boolean(),
      enabled: z.boolean(),
      notes: z.string().max(1000, '最多 1000 个字'),
      renovateEnabled: z.boolean(),
      renovateWindows: z.array(windowRow).min(1, '至少一段'),
      renovateAfterDays: whole(1, 90),
      renovateDailyLimit: whole(0, 1000),
      renovateGameIds: z.array(z.string()),
      ratio: whole(1, 1000),
      markup: markupText,
      priceRanges: z.array(bandRow).max(10),
    })
    .superRefine((v, ctx) => {
      if (creating && v.loginMethod === 'import' && v.curl.trim() === '')
        ctx.addIssue({ code: 'custom', path: ['curl'], message: '请粘贴登录态 cURL' })
    })
}

/** The distribution settings of the form, as the service stores them. */
export function distributionOf(v: StoreFormValues): Distribution {
  return {
    listDelayMinutes: Number(v.listDelayMinutes.trim()),
    intervalSeconds: Number(v.intervalSeconds.trim()),
    pushEnabled: v.pushEnabled,
    renovateEnabled: v.renovateEnabled,
    renovateWindows: v.renovateWindows.map((w) => ({ start: w.start, end: w.end })),
    renovateAfterDays: Number(v.renovateAfterDays.trim()),
    renovateDailyLimit: Number(v.renovateDailyLimit.trim()),
    renovateGameIds: [...v.renovateGameIds],
    ratio: Number(v.ratio.trim()),
    markup: v.markup.trim(),
    priceRanges: v.priceRanges.map((b) => ({
      min: b.min.trim(),
      max: b.max.trim(),
      ratio: Number(b.ratio.trim()),
      markup: b.markup.trim(),
    })),
  }
}

/**
 * Every value except identity, cURL, credentials and platform; plus the identity (the chosen one on a platform that
 * offers personal stores, else merchant), the platform, and the sub-account (empty for a personal store).
 */
export function settingsBody(v: StoreFormValues, editing: boolean): StoreSettings {
  const accountType = offersPersonal(v.channelCode) ? v.accountType : 'merchant'
  const body: StoreSettings = {
    channelCode: v.channelCode,
    accountType,
    storeName: v.storeName.trim(),
    notes: v.notes.trim(),
    sellerPhone: v.sellerPhone,
    contactQq: v.contactQq,
    contactWechat: v.contactWechat,
    subAccountId: accountType === 'personal' ? '' : v.subAccountId,
    distribution: distributionOf(v),
  }
  if (editing) body.enabled = v.enabled
  return body
}

/** The credentials typed: the login account when not blank (trimmed), the password when not empty. */
export function credentials(v: StoreFormValues): Pick<StoreSettings, 'loginAccount' | 'password'> {
  const out: Pick<StoreSettings, 'loginAccount' | 'password'> = {}
  if (v.loginAccount.trim() !== '') out.loginAccount = v.loginAccount.trim()
  if (v.password !== '') out.password = v.password
  return out
}

export function importBody(v: StoreFormValues, dryRun: boolean): SessionImport {
  return {
    accountType: offersPersonal(v.channelCode) ? v.accountType : 'merchant',
    channelCode: v.channelCode,
    curl: v.curl,
    dryRun,
    loginAccount: v.loginAccount.trim(),
    storeName: v.storeName.trim(),
  }
}
