import { describe, expect, it } from 'vitest'
import type { AttributeDefinition, AttributeForm } from '../api'
import {
  attributeFields,
  levelRange,
  sectionsOf,
  toLocalDateTime,
  toStoredDateTime,
  validateAttributes,
  type AttributeValues,
} from './fields'

function definition(id: string, extra: Partial<AttributeDefinition>): AttributeDefinition {
  return {
    id,
    groupId: '',
    code: id,
    label: id,
    controlType: 'text',
    valueType: 'string',
    rules: {},
    sortOrder: 0,
    enabled: true,
    requiredOnIntake: false,
    requiredOnListing: false,
    isPublic: false,
    filterable: false,
    ...extra,
  }
}

const form: AttributeForm = {
  groups: [
    { id: 'g2', name: '外观', sortOrder: 1, enabled: true },
    { id: 'g1', name: '基础', sortOrder: 0, enabled: true },
    { id: 'g3', name: '旧资料', sortOrder: 2, enabled: false },
  ],
  definitions: [
    definition('skin', { label: '皮肤', groupId: 'g2', controlType: 'multi_select', valueType: 'option_list' }),
    definition('level', {
      label: '等级',
      groupId: 'g1',
      sortOrder: 1,
      controlType: 'number',
      valueType: 'number',
      unit: '级',
      helpText: '角色等级',
      requiredOnIntake: true,
      rules: { min: 1, max: 60, integer: true },
    }),
    definition('nick', {
      label: '昵称',
      groupId: 'g1',
      sortOrder: 0,
      requiredOnListing: true,
      rules: { maxLength: 4 },
    }),
    definition('server', { label: '区服', sortOrder: 3 }),
    definition('old', { label: '旧字段', enabled: false }),
    definition('legacy', { label: '历史', groupId: 'g3' }),
  ],
  options: [
    { id: 's2', attributeId: 'skin', code: 's2', label: '星空', category: '限定', enabled: true, sortOrder: 1 },
    { id: 's1', attributeId: 'skin', code: 's1', label: '初始', enabled: true, sortOrder: 0 },
    { id: 's3', attributeId: 'skin', code: 's3', label: '绝版', enabled: false, sortOrder: 2 },
  ],
}

describe('attribute fields', () => {
  it('come ungrouped first, then by group, each by sort order; disabled ones only with a value', () => {
    const fields = attributeFields(form)
    expect(fields.map((f) => f.label)).toEqual(['区服', '昵称', '等级', '皮肤'])
    expect(sectionsOf(fields).map((s) => s.title)).toEqual(['游戏资料', '游戏资料 / 基础', '游戏资料 / 外观'])
    expect(fields[2]).toMatchObject({ name: 'attribute_level', description: '角色等级 · 级 · 入库必填' })
    expect(fields[3].choices).toEqual([
      { value: 's1', label: '初始', disabled: false },
      { value: 's2', label: '限定 / 星空', disabled: false },
    ])

    const kept = attributeFields(form, { attribute_old: 'x', attribute_legacy: '旧', attribute_skin: ['s3'] })
    expect(kept.map((f) => [f.label, f.disabled])).toEqual([
      ['旧字段（已停用）', true],
      ['区服', false],
      ['昵称', false],
      ['等级', false],
      ['皮肤', false],
      ['历史（已停用）', true],
    ])
    expect(kept[4].choices[2]).toEqual({ value: 's3', label: '绝版（已停用）', disabled: true })
  })

  it('a level picker stands in only for whole numbers with both bounds close together', () => {
    expect(levelRange({ min: 1, max: 3, integer: true })).toEqual([1, 2, 3])
    expect(levelRange({ min: 1, max: 100, integer: true })).toHaveLength(100)
    expect(levelRange({ min: 0, max: 100, integer: true })).toBeNull()
    expect(levelRange({ min: 1, max: 3 })).toBeNull()
    expect(levelRange({ max: 3, integer: true })).toBeNull()
  })

  const fields = attributeFields(form)
  it.each<[string, AttributeValues, 'intake' | 'listing', Record<string, string>]>([
    ['intake wants the level', {}, 'intake', { attribute_level: '此步骤必填' }],
    ['listing wants the nickname', {}, 'listing', { attribute_nick: '此步骤必填' }],
    [
      'a long nickname',
      { attribute_nick: '一二三四五' },
      'intake',
      { attribute_level: '此步骤必填', attribute_nick: '请输入符合长度要求的内容' },
    ],
    ['four characters are fine', { attribute_nick: '一二三四', attribute_level: 60 }, 'listing', {}],
    ['a level out of range', { attribute_level: 61 }, 'intake', { attribute_level: '请输入符合范围要求的数字' }],
    ['a fractional level', { attribute_level: 2.5 }, 'intake', { attribute_level: '请输入符合范围要求的数字' }],
    ['blank text counts as empty', { attribute_nick: '  ' }, 'listing', { attribute_nick: '此步骤必填' }],
  ])('%s', (_, values, phase, errors) => {
    expect(validateAttributes(fields, values, { preview: phase })).toEqual(errors)
  })

  it('an account form names the field, and leaves unchanged values alone', () => {
    const check = { required: (f: { requiredOnIntake: boolean }) => f.requiredOnIntake }
    expect(validateAttributes(fields, {}, check)).toEqual({ attribute_level: '请填写等级' })
    expect(validateAttributes(fields, { attribute_level: 99 }, check, { attribute_level: 99 })).toEqual({})
  })

  it('an image field saved as required on intake is not: its images come once the account exists', () => {
    const shots = definition('shots', {
      label: '截图',
      controlType: 'image',
      valueType: 'image',
      requiredOnIntake: true,
    })
    const [field] = attributeFields({ groups: [], definitions: [shots], options: [] })
    expect(field.requiredOnIntake).toBe(false)
    expect(field.description).toBe('')
    expect(validateAttributes([field], {}, { preview: 'intake' })).toEqual({})
  })

  it('date-times are stored to the minute with the local offset', () => {
    const stored = toStoredDateTime('2026-12-21T10:30')
    expect(stored).toMatch(/^2026-12-21T10:30:00[+-]\d{2}:\d{2}$/)
    expect(toLocalDateTime(stored)).toBe('2026-12-21T10:30')
    expect(toStoredDateTime('')).toBeNull()
    expect(toLocalDateTime(null)).toBe('')
  })
})
