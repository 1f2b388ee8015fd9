// The account form as data: the standard fields with their sections, how a game's field settings and the chosen
// game decide which of them are shown and required, the game's attribute fields placed among them, and how the
// values are collected into the account body that POST /game-accounts and PATCH /game-accounts/{id} take.
import type { AccountType, AttributeForm, FieldSettings, Game, GameServer } from '@/catalog/api'
import {
  attributeFields,
  isEmptyValue,
  toLocalDateTime,
  toStoredDateTime,
  type AttributeField,
  type AttributeValue,
  type AttributeValues,
} from '@/catalog/attributes/fields'
import { effectiveField } from '@/catalog/fixedFields'

export const SECTIONS = ['基本信息', '价格', '回收与归属', '商品资料'] as const
export type Section = (typeof SECTIONS)[number]

export type FieldKind =
  'text' | 'password' | 'select' | 'multi_select' | 'switch' | 'datetime-local' | 'date' | 'textarea'

export type StandardKey =
  | 'gameId'
  | 'accountType'
  | 'serverId'
  | 'loginAccount'
  | 'uid'
  | 'password'
  | 'realNameStatus'
  | 'costPrice'
  | 'sellingPrice'
  | 'negotiable'
  | 'recoveryEmployeeId'
  | 'recoveryChannelId'
  | 'recoveryPaidAt'
  | 'distributionTagId'
  | 'tagIds'
  | 'boundPhone'
  | 'rebindAt'
  | 'sellerPhone'
  | 'notes'
  | 'productTitle'
  | 'productDescription'

export interface StandardField {
  key: StandardKey
  label: string
  section: Section
  kind: FieldKind
  placeholder?: string
  /** Help shown in the field's help tooltip. */
  description?: string
  /** Spans two of four columns. */
  wide?: boolean
  /** Characters, counted as the user sees them. */
  maxLength?: number
}

export const REAL_NAME_STATUSES = ['可二次', '不可二次', '包人脸'] as const

export const STANDARD_FIELDS: readonly StandardField[] = [
  { key: 'gameId', label: '游戏', section: '基本信息', kind: 'select' },
  { key: 'accountType', label: '账号类型', section: '基本信息', kind: 'select' },
  { key: 'serverId', label: '区服', section: '基本信息', kind: 'select' },
  { key: 'loginAccount', label: '游戏账号', section: '基本信息', kind: 'text', placeholder: '请输入游戏账号' },
  { key: 'uid', label: 'UID', section: '基本信息', kind: 'text', placeholder: '请输入游戏角色 UID', maxLength: 64 },
  { key: 'password', label: '游戏密码', section: '基本信息', kind: 'password', placeholder: '请输入游戏密码' },
  { key: 'realNameStatus', label: '实名状态', section: '基本信息', kind: 'select' },
  { key: 'costPrice', label: '回收价（元）', section: '价格', kind: 'text', placeholder: '0.00' },
  { key: 'sellingPrice', label: '报价（元）', section: '价格', kind: 'text', placeholder: '0.00' },
  { key: 'negotiable', label: '接受议价', section: '价格', kind: 'switch', description: '上架和同步到平台时使用' },
  { key: 'recoveryEmployeeId', label: '回收客服', section: '回收与归属', kind: 'select' },
  { key: 'recoveryChannelId', label: '收号渠道', section: '回收与归属', kind: 'select' },
  {
    key: 'recoveryPaidAt',
    label: '收号付款时间',
    section: '回收与归属',
    kind: 'datetime-local',
    placeholder: '如 2026-11-25 14:30',
  },
  { key: 'distributionTagId', label: '分发标签', section: '回收与归属', kind: 'select' },
  {
    key: 'tagIds',
    label: '账号标签',
    section: '回收与归属',
    kind: 'multi_select',
    description: '在业务字典「账号标签」中维护',
    wide: true,
  },
  { key: 'boundPhone', label: '绑定手机', section: '回收与归属', kind: 'text', placeholder: '请输入绑定手机号' },
  {
    key: 'rebindAt',
    label: '换绑时间',
    section: '回收与归属',
    kind: 'date',
    description: '月CD到期为换绑当天加 31 天',
  },
  { key: 'sellerPhone', label: '卖家手机', section: '回收与归属', kind: 'text', placeholder: '请输入卖家手机号' },
  {
    key: 'notes',
    label: '账号备注',
    section: '回收与归属',
    kind: 'textarea',
    placeholder: '请输入账号备注',
    maxLength: 1000,
  },
  {
    key: 'productTitle',
    label: '商品标题',
    section: '商品资料',
    kind: 'text',
    placeholder: '请输入商品标题',
    wide: true,
  },
  {
    key: 'productDescription',
    label: '商品描述',
    section: '商品资料',
    kind: 'textarea',
    placeholder: '请输入商品描述',
  },
]

export const fieldOf = (key: StandardKey): StandardField => STANDARD_FIELDS.find((f) => f.key === key)!

/** The values of the standard fields as the form holds them ("" = no choice, local date-times as typed). */
export interface StandardValues {
  gameId: string
  accountType: string
  serverId: string
  loginAccount: string
  uid: string
  password: string
  realNameStatus: string
  costPrice: string
  sellingPrice: string
  negotiable: boolean
  recoveryEmployeeId: string
  recoveryChannelId: string
  recoveryPaidAt: string
  distributionTagId: string
  tagIds: string[]
  boundPhone: string
  rebindAt: string
  sellerPhone: string
  notes: string
  productTitle: string
  productDescription: string
}

export function emptyValues(): StandardValues {
  return {
    gameId: '',
    accountType: '',
    serverId: '',
    loginAccount: '',
    uid: '',
    password: '',
    realNameStatus: '',
    costPrice: '',
    sellingPrice: '',
    negotiable: true,
    recoveryEmployeeId: '',
    recoveryChannelId: '',
    recoveryPaidAt: '',
    distributionTagId: '',
    tagIds: [],
    boundPhone: '',
    rebindAt: '',
    sellerPhone: '',
    notes: '',
    productTitle: '',
    productDescription: '',
  }
}

/** What the form starts from: standard values and attribute values by definition id. */
export interface AccountPreset extends Partial<StandardValues> {
  gameAttributes?: Record<string, AttributeValue>
}

/** The stored account the edit form starts from (the account record as the detail reads it). */
export interface StoredAccount {
  id: string
  number?: string
  gameId: string
  accountType?: string
  serverId?: string
  loginAccount?: string
  uid?: string
  hasPassword?: boolean
  realNameStatus?: string
  costPrice?: string | null
  sellingPrice?: string | null
  negotiable?: boolean
  recoveryEmployeeId?: string
  recoveryChannelId?: string
  recoveryPaidAt?: string | null
  distributionTagId?: string
  tagIds?: string[]
  boundPhone?: string
  rebindAt?: string | null
  sellerPhone?: string
  notes?: string
  productTitle?: string
  productDescription?: string
  gameAttributes?: Record<string, AttributeValue>
  accountStatus?: string
  createdBy?: string
}

/** The standard values of a stored account (the password is never read back: editing starts it empty). */
export function valuesOfAccount(a: StoredAccount): StandardValues {
  return {
    ...emptyValues(),
    gameId: a.gameId,
    accountType: a.accountType ?? '',
    serverId: a.serverId ?? '',
    loginAccount: a.loginAccount ?? '',
    uid: a.uid ?? '',
    realNameStatus: a.realNameStatus ?? '',
    costPrice: a.costPrice ?? '',
    sellingPrice: a.sellingPrice ?? '',
    negotiable: a.negotiable ?? true,
    recoveryEmployeeId: a.recoveryEmployeeId ?? '',
    recoveryChannelId: a.recoveryChannelId ?? '',
    recoveryPaidAt: a.recoveryPaidAt ? toLocalDateTime(a.recoveryPaidAt) : '',
    distributionTagId: a.distributionTagId ?? '',
    tagIds: [...(a.tagIds ?? [])],
    boundPhone: a.boundPhone ?? '',
    rebindAt: a.rebindAt ?? '',
    sellerPhone: a.sellerPhone ?? '',
    notes: a.notes ?? '',
    productTitle: a.productTitle ?? '',
    productDescription: a.productDescription ?? '',
  }
}

export type FormMode = 'create' | 'edit'

export interface FieldState {
  shown: boolean
  required: boolean
  /** Read-only: a select with nothing to choose from yet (no game chosen). */
  disabled: boolean
}

/** Servers a new account may be recorded on: enabled, selectable, and not a region that has servers. */
export function offeredServers(servers: readonly GameServer[], gameId: string): GameServer[] {
  const mine = servers.filter((s) => s.gameId === gameId)
  return mine.filter((s) => s.enabled && s.selectable && !(s.parentId === '' && mine.some((c) => c.parentId === s.id)))
}

export const enabledTypes = (game: Game | undefined): AccountType[] =>
  (game?.accountTypes ?? []).filter((t) => t.enabled)

export interface FormContext {
  mode: FormMode
  game: Game | undefined
  servers: readonly GameServer[]
  /** Edit: the stored account; its own disabled type and server stay valid on its own game. */
  stored?: StoredAccount
  /** costPrice is left out entirely when editing without account.cost. */
  canSeeCost: boolean
}

/** Whether a standard field is shown and required for the chosen game. */
export function fieldState(key: StandardKey, ctx: FormContext, values: Pick<StandardValues, 'gameId'>): FieldState {
  const noGame = values.gameId === ''
  const ownGame = !!ctx.stored && ctx.stored.gameId === values.gameId
  switch (key) {
    case 'gameId':
      return { shown: true, required: true, disabled: false }
    case 'loginAccount':
      return { shown: true, required: true, disabled: false }
    case 'accountType':
      return { shown: true, required: enabledTypes(ctx.game).length > 0, disabled: noGame }
    case 'serverId': {
      const offered = offeredServers(ctx.servers, values.gameId).length > 0
      const keepsOwn = ownGame && !!ctx.stored?.serverId
      return { shown: offered || keepsOwn, required: offered, disabled: noGame }
    }
    case 'costPrice':
      if (ctx.mode === 'edit' && !ctx.canSeeCost) return { shown: false, required: false, disabled: true }
  }
  const rule = effectiveField(ctx.game?.fieldSettings as FieldSettings | undefined, key)
  let required = rule.required
  if (key === 'password' && ctx.mode === 'edit' && ctx.stored?.hasPassword) required = false
  return { shown: rule.shown, required, disabled: false }
}

/** The label a field shows in this mode: editing asks for a new password. */
export const labelIn = (field: StandardField, mode: FormMode): string =>
  field.key === 'password' && mode === 'edit' ? '新密码（留空保持）' : field.label
export const placeholderIn = (field: StandardField, mode: FormMode): string | undefined =>
  field.key === 'password' && mode === 'edit' ? '留空则不修改' : field.placeholder

// --- attribute fields --------------------------------------------------------------------------------------

export const attributeName = (id: string) => `attribute_${id}`

/** Attribute values by field name (attribute_{id}) from a map by definition id, and back. */
export function attributeValuesByName(byId: Record<string, AttributeValue> = {}): AttributeValues {
  return Object.fromEntries(Object.entries(byId).map(([id, value]) => [attributeName(id), value]))
}

export interface AttributeLayout {
  /** Required on intake and shown inline in 基本信息 (create and edit alike; required only when creating). */
  intake: AttributeField[]
  /** The others, in their own sections after the standard ones. */
  others: AttributeField[]
}

export function attributeLayout(form: AttributeForm | null, values: AttributeValues): AttributeLayout {
  if (!form) return { intake: [], others: [] }
  const all = attributeFields(form, values)
  const intake = all.filter((f) => f.requiredOnIntake && !f.disabled).map((f) => ({ ...f, section: '基本信息' }))
  return { intake, others: all.filter((f) => !intake.some((i) => i.name === f.name)) }
}

// --- collecting the body -----------------------------------------------------------------------------------

export type AccountBody = Record<string, unknown> & { gameAttributes?: Record<string, AttributeValue | null> }

/**
 * The account body: every standard field ("" when empty, tagIds always a list, the payment time as ISO text),
 * costPrice left out when editing without account.cost, and gameAttributes holding only the attributes whose
 * value differs from the stored one (a null for an attribute that had none is left out; omitted when none).
 */
export function collectBody(
  values: StandardValues,
  attributes: AttributeValues,
  fields: readonly AttributeField[],
  ctx: FormContext,
): AccountBody {
  const body: AccountBody = {}
  for (const field of STANDARD_FIELDS) {
    if (field.key === 'costPrice' && ctx.mode === 'edit' && !ctx.canSeeCost) continue
    const value = values[field.key]
    if (field.key === 'tagIds') body.tagIds = [...(value as string[])]
    else if (field.key === 'negotiable') body.negotiable = value as boolean
    else if (field.key === 'recoveryPaidAt')
      body.recoveryPaidAt = value ? (toStoredDateTime(value as string) ?? '') : ''
    else if (field.key === 'loginAccount') body.loginAccount = (value as string).trim()
    else if (field.key === 'password') body.password = value as string
    else body[field.key] = typeof value === 'string' ? value.trim() : value
  }
  // On another game the old game's values are dropped by the service; every value of the new one is a change.
  const stored = ctx.mode === 'edit' && ctx.stored?.gameId === values.gameId ? (ctx.stored.gameAttributes ?? {}) : {}
  const changed: Record<string, AttributeValue | null> = {}
  for (const field of fields) {
    if (field.disabled) continue
    // A new account's images go up after it is created; its image attributes are set then.
    if (ctx.mode === 'create' && field.control === 'image') continue
    const value = attributes[field.name]
    const now = isEmptyValue(value) ? null : value
    const before = isEmptyValue(stored[field.attributeId]) ? null : stored[field.attributeId]
    if (JSON.stringify(now) === JSON.stringify(before)) continue
    changed[field.attributeId] = now ?? null
  }
  if (Object.keys(changed).length > 0) body.gameAttributes = changed
  return body
}

/** "从旧编码复制资料": the fields taken from an earlier account of the same login (non-empty ones). */
export const COPIED_FROM_EARLIER: readonly StandardKey[] = [
  'gameId',
  'accountType',
  'serverId',
  'uid',
  'realNameStatus',
  'boundPhone',
  'rebindAt',
  'productTitle',
  'productDescription',
  'sellingPrice',
  'negotiable',
  'distributionTagId',
  'tagIds',
  'notes',
]

export function presetFromEarlier(earlier: StoredAccount, loginAccount: string): AccountPreset {
  const values = valuesOfAccount(earlier)
  const preset: AccountPreset = { loginAccount }
  for (const key of COPIED_FROM_EARLIER) {
    const value = values[key]
    if (typeof value === 'boolean' || (Array.isArray(value) ? value.length > 0 : value !== '')) {
      ;(preset as Record<string, unknown>)[key] = value
    }
  }
  const attributes = Object.fromEntries(
    Object.entries(earlier.gameAttributes ?? {}).filter(([, value]) => !isEmptyValue(value)),
  )
  if (Object.keys(attributes).length > 0) preset.gameAttributes = attributes
  return preset
}

/** "复制当前账号": every current value but the login account and the password. */
export function copyOf(values: StandardValues, attributes: AttributeValues): AccountPreset {
  const { loginAccount: _login, password: _password, ...rest } = values
  const byId: Record<string, AttributeValue> = {}
  for (const [name, value] of Object.entries(attributes))
    if (name.startsWith('attribute_') && !isEmptyValue(value)) byId[name.slice('attribute_'.length)] = value
  return { ...rest, tagIds: [...rest.tagIds], gameAttributes: byId }
}

/** The standard values a preset makes (on top of the empty form). */
export function valuesOfPreset(preset: AccountPreset = {}): StandardValues {
  const { gameAttributes: _attributes, ...standard } = preset
  return { ...emptyValues(), ...standard, tagIds: [...(standard.tagIds ?? [])] }
}

/** Server labels by their full path: "{region} / {server}". */
export function serverPath(server: GameServer, servers: readonly GameServer[]): string {
  const parent = server.parentId ? servers.find((s) => s.id === server.parentId) : undefined
  return parent ? `${parent.name} / ${server.name}` : server.name
}

export interface EntrySummary {
  /** Trimmed login account. */
  account: string
  game: string
  /** Account type and server joined " · ". */
  server: string
}

export function summaryOf(
  values: StandardValues,
  game: Game | undefined,
  servers: readonly GameServer[],
): EntrySummary {
  const type = game?.accountTypes.find((t) => t.code === values.accountType)?.name ?? ''
  const server = servers.find((s) => s.id === values.serverId)
  return {
    account: values.loginAccount.trim(),
    game: game?.name ?? '',
    server: [type, server ? serverPath(server, servers) : ''].filter((part) => part !== '').join(' · '),
  }
}
