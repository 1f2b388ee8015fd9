// The fixed fields of every account and how a game's settings decide whether each is shown and required on intake.
// The account form, the import template and the service apply the same rule.
import type { FieldSettings } from './api'

export interface FixedField {
  key: string
  label: string
  /** Required when the game has no setting for it. */
  required?: boolean
  /** Hidden when the game has no setting for it. */
  hidden?: boolean
  /** false: never required, whatever the setting says. */
  mayBeRequired?: boolean
}

export const GAME_FIELD_DEFINITIONS: readonly FixedField[] = [
  { key: 'uid', label: 'UID' },
  { key: 'password', label: '游戏密码', required: true },
  { key: 'realNameStatus', label: '实名状态', required: true },
  { key: 'boundPhone', label: '绑定手机' },
  { key: 'sellerPhone', label: '卖家手机' },
  { key: 'costPrice', label: '回收价' },
  { key: 'sellingPrice', label: '报价' },
  { key: 'negotiable', label: '接受议价', mayBeRequired: false },
  { key: 'recoveryEmployeeId', label: '回收客服' },
  { key: 'recoveryChannelId', label: '收号渠道' },
  { key: 'recoveryPaidAt', label: '收号付款时间' },
  { key: 'rebindAt', label: '换绑时间', hidden: true, mayBeRequired: false },
  { key: 'distributionTagId', label: '分发标签' },
  { key: 'tagIds', label: '账号标签' },
  { key: 'productTitle', label: '商品标题' },
  { key: 'productDescription', label: '商品描述' },
  { key: 'notes', label: '账号备注' },
]

export interface FieldRule {
  required: boolean
  shown: boolean
}

export function effectiveField(settings: FieldSettings | undefined, key: string): FieldRule {
  const field = GAME_FIELD_DEFINITIONS.find((candidate) => candidate.key === key)
  if (!field) return { required: false, shown: true }
  const setting = settings?.[key]
  const required = field.mayBeRequired !== false && (setting?.required ?? field.required ?? false)
  const shown = required || (setting?.visible ?? !field.hidden)
  return { required, shown }
}

/** Every key with its effective setting: what the field-settings table starts from and what the editor sends. */
export function effectiveSettings(settings: FieldSettings | undefined): Record<string, Required<FieldSetting>> {
  const out: Record<string, Required<FieldSetting>> = {}
  for (const field of GAME_FIELD_DEFINITIONS) {
    const rule = effectiveField(settings, field.key)
    out[field.key] = { required: rule.required, visible: rule.shown }
  }
  return out
}
type FieldSetting = FieldSettings[string]

/** Unticking 显示 clears 入库必填; ticking 入库必填 ticks 显示. */
export function toggleSetting(
  settings: Record<string, Required<FieldSetting>>,
  key: string,
  column: 'visible' | 'required',
  on: boolean,
): Record<string, Required<FieldSetting>> {
  const current = settings[key] ?? { required: false, visible: true }
  const next =
    column === 'visible'
      ? { visible: on, required: on ? current.required : false }
      : { required: on, visible: on ? true : current.visible }
  return { ...settings, [key]: next }
}

/** A new game whose vendor becomes 网易 gets UID required and shown; leaving 网易 returns UID to its default. */
export function applyVendorRule(
  settings: Record<string, Required<FieldSetting>>,
  previousVendor: string,
  vendor: string,
): Record<string, Required<FieldSetting>> {
  const was = previousVendor.trim() === '网易'
  const is = vendor.trim() === '网易'
  if (was === is) return settings
  const uid = is ? { required: true, visible: true } : effectiveSettings(undefined).uid
  return { ...settings, uid }
}
