// A game's attribute form as the fields an account form shows, and how their values are checked. The account
// form and the designer's entry preview both render these through <AttributeFields/>.
import type { AttributeForm, AttributeRules, ControlType, ValueType } from '../api'
import { optionLabel } from './kinds'

export type AttributePhase = 'intake' | 'listing'
export type AttributeValue = string | number | boolean | string[] | null | undefined
export type AttributeValues = Record<string, AttributeValue>

export interface AttributeChoice {
  value: string
  label: string
  disabled: boolean
}

export interface AttributeField {
  /** `attribute_{id}`: the field's name in the account form. */
  name: string
  attributeId: string
  label: string
  control: ControlType
  value: ValueType
  /** "游戏资料" or "游戏资料 / {group name}". */
  section: string
  choices: AttributeChoice[]
  requiredOnIntake: boolean
  requiredOnListing: boolean
  /** Help text, unit and the phase marks joined " · ". */
  description: string
  rules: AttributeRules
  unit: string
  /** A disabled attribute or group still shown because the account holds a value: read-only, "（已停用）". */
  disabled: boolean
  placeholder: string
}

export const DISABLED_MARK = '（已停用）'
export const SECTION = '游戏资料'

export function isEmptyValue(value: AttributeValue): boolean {
  return (
    value === null ||
    value === undefined ||
    (typeof value === 'string' && value.trim() === '') ||
    (Array.isArray(value) && value.length === 0)
  )
}

const placeholderOf = (control: ControlType, label: string) => {
  const name = label.trim() === '' ? '字段' : label
  return ['text', 'textarea', 'number', 'datetime'].includes(control) ? `请输入${name}` : `请选择${name}`
}

/**
 * The fields of the form: the ungrouped attributes first, then each group's, each by sort order. Only enabled
 * attributes of enabled groups, unless `values` holds a value for a disabled one (then it is listed, disabled).
 */
export function attributeFields(form: AttributeForm, values: AttributeValues = {}): AttributeField[] {
  const groups = [...form.groups].sort((a, b) => a.sortOrder - b.sortOrder)
  const groupOf = new Map(groups.map((g) => [g.id, g]))
  const sections: { groupId: string; title: string; enabled: boolean }[] = [
    { groupId: '', title: SECTION, enabled: true },
    ...groups.map((g) => ({ groupId: g.id, title: `${SECTION} / ${g.name}`, enabled: g.enabled })),
  ]
  const out: AttributeField[] = []
  for (const section of sections) {
    const definitions = form.definitions
      .filter((d) => {
        const groupId = d.groupId && groupOf.has(d.groupId) ? d.groupId : ''
        return groupId === section.groupId
      })
      .sort((a, b) => a.sortOrder - b.sortOrder)
    for (const d of definitions) {
      const name = `attribute_${d.id}`
      const active = d.enabled && section.enabled
      const current = values[name]
      if (!active && isEmptyValue(current)) continue
      const chosen = new Set(Array.isArray(current) ? current : typeof current === 'string' ? [current] : [])
      const choices = form.options
        .filter((o) => o.attributeId === d.id && (o.enabled || chosen.has(o.id)))
        .sort((a, b) => a.sortOrder - b.sortOrder)
        .map((o) => ({
          value: o.id,
          label: o.enabled ? optionLabel(o) : `${optionLabel(o)}${DISABLED_MARK}`,
          disabled: !o.enabled,
        }))
      // Images are uploaded once the account exists, so an image field is never required on intake.
      const requiredOnIntake = d.requiredOnIntake && d.valueType !== 'image'
      const marks = [
        d.helpText ?? '',
        d.unit ?? '',
        requiredOnIntake ? '入库必填' : '',
        d.requiredOnListing ? '上架必填' : '',
      ]
      out.push({
        name,
        attributeId: d.id,
        label: active ? d.label : `${d.label}${DISABLED_MARK}`,
        control: d.controlType,
        value: d.valueType,
        section: section.title,
        choices,
        requiredOnIntake,
        requiredOnListing: d.requiredOnListing,
        description: marks.filter((m) => m.trim() !== '').join(' · '),
        rules: d.rules ?? {},
        unit: d.unit ?? '',
        disabled: !active,
        placeholder: placeholderOf(d.controlType, d.label),
      })
    }
  }
  return out
}

/** How a form checks its attribute fields: a preview of one phase, or an account form with its own rule. */
export type AttributeCheck = { preview: AttributePhase } | { required: (field: AttributeField) => boolean }

export function isRequired(field: AttributeField, check: AttributeCheck): boolean {
  if (field.disabled) return false
  if ('preview' in check) return check.preview === 'intake' ? field.requiredOnIntake : field.requiredOnListing
  return check.required(field)
}

/** A level picker ("Lv.{n}") stands in for whole numbers with both bounds at most 100 values apart. */
export function levelRange(rules: AttributeRules): number[] | null {
  const { min, max } = rules
  if (!rules.integer || min === undefined || max === undefined || max < min || max - min + 1 > 100) return null
  return Array.from({ length: max - min + 1 }, (_, i) => min + i)
}

/**
 * The message of every field whose value breaks a rule. Empty required fields: "此步骤必填" in a phase preview,
 * else "请填写{label}". Only values that differ from the initial ones are measured against lengths and ranges.
 */
export function validateAttributes(
  fields: AttributeField[],
  values: AttributeValues,
  check: AttributeCheck,
  initial: AttributeValues = {},
): Record<string, string> {
  const errors: Record<string, string> = {}
  for (const field of fields) {
    if (field.disabled) continue
    const value = values[field.name]
    if (isEmptyValue(value)) {
      if (isRequired(field, check)) errors[field.name] = 'preview' in check ? '此步骤必填' : `请填写${field.label}`
      continue
    }
    if (JSON.stringify(value) === JSON.stringify(initial[field.name])) continue
    const { minLength, maxLength, min, max, integer } = field.rules
    if (typeof value === 'string' && field.value === 'string') {
      const length = [...value].length
      if ((minLength !== undefined && length < minLength) || (maxLength !== undefined && length > maxLength))
        errors[field.name] = '请输入符合长度要求的内容'
    }
    if (field.value === 'number') {
      const n = typeof value === 'number' ? value : Number(value)
      if (
        !Number.isFinite(n) ||
        (min !== undefined && n < min) ||
        (max !== undefined && n > max) ||
        (integer && !Number.isInteger(n))
      )
        errors[field.name] = '请输入符合范围要求的数字'
    }
  }
  return errors
}

/** The sections of the fields in order, each with its fields (the cards of the form). */
export function sectionsOf(fields: AttributeField[]): { title: string; fields: AttributeField[] }[] {
  const out: { title: string; fields: AttributeField[] }[] = []
  for (const field of fields) {
    const last = out[out.length - 1]
    if (last && last.title === field.section) last.fields.push(field)
    else out.push({ title: field.section, fields: [field] })
  }
  return out
}

/** A date-time picker's local value ("2026-12-21T10:30") as the stored text with the local offset. */
export function toStoredDateTime(local: string, now = new Date()): string | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(local)
  if (!m) return null
  const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]))
  const offset = -(Number.isNaN(date.getTime()) ? now : date).getTimezoneOffset()
  const sign = offset >= 0 ? '+' : '-'
  const pad = (n: number) => String(Math.floor(Math.abs(n))).padStart(2, '0')
  return `${m[1]}-${m[2]}-${m[3]}T${m[4]}:${m[5]}:00${sign}${pad(offset / 60)}:${pad(offset % 60)}`
}

/** The stored text back as a picker's local value. */
export function toLocalDateTime(stored: AttributeValue): string {
  if (typeof stored !== 'string' || stored === '') return ''
  const date = new Date(stored)
  if (Number.isNaN(date.getTime())) return ''
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`
}
