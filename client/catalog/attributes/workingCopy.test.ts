import { describe, expect, it } from 'vitest'
import type { AttributeDefinition, AttributeForm, AttributeRowCalls } from '../api'
import {
  addField,
  addFieldByClick,
  addGroup,
  addOptionsFromText,
  buildWorkingCopy,
  changeKind,
  copyField,
  fieldChanged,
  groupChanged,
  groupDeleteBlock,
  hasChanges,
  kindChoices,
  moveField,
  moveGroup,
  moveOption,
  saveWorkingCopy,
  sectionFields,
  validateWorkingCopy,
  type WorkingCopy,
} from './workingCopy'

function definition(
  id: string,
  label: string,
  groupId: string,
  sortOrder: number,
  extra: Partial<AttributeDefinition> = {},
) {
  return {
    id,
    groupId,
    code: id,
    label,
    controlType: 'text',
    valueType: 'string',
    unit: '',
    helpText: '',
    rules: {},
    sortOrder,
    enabled: true,
    requiredOnIntake: false,
    requiredOnListing: false,
    isPublic: false,
    filterable: false,
    ...extra,
  } as AttributeDefinition
}

// Group g1 "基础" with a, b, c; ungrouped u1, u2; the select "rank" in g1 has two options.
function form(): AttributeForm {
  return {
    groups: [
      { id: 'g1', name: '基础', sortOrder: 0, enabled: true },
      { id: 'g2', name: '外观', sortOrder: 1, enabled: true },
    ],
    definitions: [
      definition('a', '等级', 'g1', 0, { controlType: 'number', valueType: 'number', rules: { min: 1, max: 60 } }),
      definition('b', '段位', 'g1', 1, { controlType: 'select', valueType: 'option' }),
      definition('c', '昵称', 'g1', 2),
      definition('u1', '区服', '', 0),
      definition('u2', '备注', '', 1),
    ],
    options: [
      { id: 'o1', attributeId: 'b', code: 'gold', label: '黄金', enabled: true, sortOrder: 0 },
      { id: 'o2', attributeId: 'b', code: 'silver', label: '白银', enabled: true, sortOrder: 1 },
    ],
  }
}

let counter = 0
const ids = () => `00000000-0000-0000-0000-${String(++counter).padStart(12, '0')}`
const field = (copy: WorkingCopy, id: string) => copy.fields.find((f) => f.record.id === id)!
const labels = (copy: WorkingCopy, groupId: string) => sectionFields(copy, groupId).map((f) => f.record.label)

/** Calls that record what was sent and answer ids like the service; `failAt` makes the n-th call fail. */
function recorder(failAt?: number) {
  const sent: string[] = []
  let n = 0
  const step = (name: string) => async () => {
    n += 1
    if (n === failAt) throw new Error('失败')
    sent.push(name)
    return { id: `s${n}` }
  }
  const calls = {
    createGroup: async (_: string, body: { name: string }) => ({ ...(await step(`POST group ${body.name}`)()) }),
    updateGroup: async (_: string, id: string) => step(`PATCH group ${id}`)(),
    createDefinition: async (_: string, body: { label: string; groupId?: string }) =>
      step(`POST field ${body.label} in ${body.groupId}`)(),
    updateDefinition: async (_: string, id: string) => step(`PATCH field ${id}`)(),
    createOption: async (_: string, body: { label: string; attributeId: string }) =>
      step(`POST option ${body.label} of ${body.attributeId}`)(),
    updateOption: async (_: string, id: string) => step(`PATCH option ${id}`)(),
  } as unknown as AttributeRowCalls
  return { calls, sent }
}

describe('the working copy', () => {
  it('starts saved, and any edit makes it changed', () => {
    const copy = buildWorkingCopy(form())
    expect(hasChanges(copy)).toBe(false)
    field(copy, 'c').record.label = '角色名'
    expect(hasChanges(copy)).toBe(true)
    field(copy, 'c').record.label = '昵称'
    expect(hasChanges(copy)).toBe(false)
  })

  it('a new field dropped between two fields of a group lands between them; other sections keep their numbers', () => {
    const copy = buildWorkingCopy(form())
    const added = addField(copy, 'switch', 'g1', field(copy, 'b'), ids)
    expect(labels(copy, 'g1')).toEqual(['等级', '开关', '段位', '昵称'])
    expect(sectionFields(copy, 'g1').map((f) => f.record.sortOrder)).toEqual([0, 1, 2, 3])
    expect(added.record.code).toMatch(/^field_[0-9a-f]{32}$/)
    expect(fieldChanged(field(copy, 'a'))).toBe(false)
    expect(fieldChanged(field(copy, 'u1'))).toBe(false)
    expect(fieldChanged(field(copy, 'u2'))).toBe(false)
  })

  it('moving a field into another section takes its group; moving onto itself does nothing', () => {
    const copy = buildWorkingCopy(form())
    moveField(copy, field(copy, 'u2'), 'g1', field(copy, 'a'))
    expect(labels(copy, 'g1')).toEqual(['备注', '等级', '段位', '昵称'])
    expect(labels(copy, '')).toEqual(['区服'])
    moveField(copy, field(copy, 'c'), 'g1', field(copy, 'c'))
    expect(labels(copy, 'g1')).toEqual(['备注', '等级', '段位', '昵称'])
    moveField(copy, field(copy, 'a'), 'g1')
    expect(labels(copy, 'g1')).toEqual(['备注', '段位', '昵称', '等级'])
  })

  it('groups move among groups; options are renumbered after a move', () => {
    const copy = buildWorkingCopy(form())
    moveGroup(copy, copy.groups[1], copy.groups[0])
    expect(copy.groups.map((g) => [g.record.name, g.record.sortOrder])).toEqual([
      ['基础', 1],
      ['外观', 0],
    ])
    const rank = field(copy, 'b')
    moveOption(rank, rank.options[1], rank.options[0])
    expect(rank.options.map((o) => [o.record.label, o.record.sortOrder])).toEqual([
      ['白银', 0],
      ['黄金', 1],
    ])
  })

  it.each([
    ['a selected group: at its end', { kind: 'group' as const, id: 'g1' }, 'g1', ['等级', '段位', '昵称', '文本']],
    ['a selected field: right after it', { kind: 'field' as const, id: 'a' }, 'g1', ['等级', '文本', '段位', '昵称']],
    ['nothing selected: last of the ungrouped', null, '', ['区服', '备注', '文本']],
  ])('a palette click with %s', (_, picked, section, expected) => {
    const copy = buildWorkingCopy(form())
    const selection =
      picked?.kind === 'group'
        ? { kind: 'group' as const, row: copy.groups.find((g) => g.record.id === picked.id)! }
        : picked
          ? { kind: 'field' as const, row: field(copy, picked.id) }
          : null
    addFieldByClick(copy, 'text', selection, ids)
    expect(labels(copy, section)).toEqual(expected)
  })

  it('changing the kind clears the rules of another value kind and the flags the new kind cannot have', () => {
    const copy = buildWorkingCopy(form())
    const level = field(copy, 'a')
    changeKind(level, 'text')
    expect(level.record.rules).toEqual({})
    const rank = field(copy, 'b')
    rank.record.isPublic = true
    rank.record.filterable = true
    changeKind(rank, 'multi_select')
    expect(rank.options).toHaveLength(2)
    expect(rank.record.valueType).toBe('option_list')
    expect(kindChoices(rank).find((k) => k.control === 'text')?.disabled).toBe(true)
    expect(kindChoices(rank).find((k) => k.control === 'radio')?.disabled).toBe(false)
    expect(kindChoices(rank).some((k) => k.control === 'checkbox')).toBe(false)
    field(copy, 'c').record.requiredOnIntake = true
    changeKind(field(copy, 'c'), 'image')
    expect(field(copy, 'c').record).toMatchObject({
      isPublic: false,
      filterable: false,
      requiredOnIntake: false,
      valueType: 'image',
    })
  })

  it('an image field saved as required on intake loads without the flag, unchanged until it is edited', () => {
    const saved = form()
    saved.definitions.push(
      definition('shots', '截图', '', 9, { controlType: 'image', valueType: 'image', requiredOnIntake: true }),
    )
    const copy = buildWorkingCopy(saved)
    const shots = field(copy, 'shots')
    expect(shots.record.requiredOnIntake).toBe(false)
    expect(hasChanges(copy)).toBe(false)
    shots.record.label = '战绩截图'
    expect(fieldChanged(shots)).toBe(true)
  })

  it('bulk adding skips blank lines and names already there', () => {
    const copy = buildWorkingCopy(form())
    const rank = field(copy, 'b')
    const added = addOptionsFromText(rank, ' 王者 \n\n黄金\n钻石\n王者\n', ids)
    expect(added.map((o) => o.record.label)).toEqual(['王者', '钻石'])
    expect(rank.options.map((o) => o.record.sortOrder)).toEqual([0, 1, 2, 3])
    expect(added[0].record.code).toMatch(/^option_[0-9a-f]{32}$/)
  })

  it('a copy sits right after its source with copies of the options', () => {
    const copy = buildWorkingCopy(form())
    const twin = copyField(copy, field(copy, 'b'), ids)
    expect(labels(copy, 'g1')).toEqual(['等级', '段位', '段位副本', '昵称'])
    expect(twin.options.map((o) => [o.record.label, o.record.sortOrder, o.record.attributeId])).toEqual([
      ['黄金', 0, twin.record.id],
      ['白银', 1, twin.record.id],
    ])
    expect(twin.options[0].record.id).not.toBe('o1')
    expect(twin.record.code).not.toBe('b')
  })

  it('a group cannot be deleted while a saved field has an unsaved move into or out of it', () => {
    const copy = buildWorkingCopy(form())
    moveField(copy, field(copy, 'c'), 'g2')
    expect(groupDeleteBlock(copy, copy.groups[0])).toBe('请先保存字段归属的修改，再删除分组')
    expect(groupDeleteBlock(copy, copy.groups[1])).toBe('请先保存字段归属的修改，再删除分组')
    moveField(copy, field(copy, 'c'), 'g1')
    expect(groupDeleteBlock(copy, copy.groups[1])).toBeNull()
    addField(copy, 'text', 'g2', undefined, ids)
    expect(groupDeleteBlock(copy, copy.groups[1])).toBeNull()
  })
})

describe('checks before saving', () => {
  type Edit = (copy: WorkingCopy) => void
  it.each<[string, Edit, string | null]>([
    ['nothing wrong', () => {}, null],
    ['a blank group name', (c) => (c.groups[0].record.name = ' '), '请填写分组名称'],
    ['a blank field label', (c) => (field(c, 'c').record.label = ''), '请填写字段名称'],
    [
      'a sort order out of range',
      (c) => (field(c, 'c').record.sortOrder = 1_000_000_001),
      '排序须为 0–1000000000 的整数',
    ],
    ['a fractional sort order', (c) => (c.groups[1].record.sortOrder = 1.5), '排序须为 0–1000000000 的整数'],
    [
      'options on a plain kind',
      (c) => (field(c, 'b').record.controlType = 'text'),
      '段位：含有选项，不能改为非选项类型；请新增字段',
    ],
    ['min above max', (c) => (field(c, 'a').record.rules = { min: 5, max: 4 }), '等级：最小值不能大于最大值'],
    [
      'minLength above maxLength',
      (c) => (field(c, 'c').record.rules = { minLength: 3, maxLength: 2 }),
      '昵称：最小值不能大于最大值',
    ],
    [
      'a bad code',
      (c) => (field(c, 'c').record.code = '-nick'),
      '昵称：字段标识须为 1–64 位字母、数字、下划线或连字符',
    ],
    ['codes differing only in case', (c) => (field(c, 'c').record.code = 'A'), '昵称：字段标识重复'],
    ['a group that is gone', (c) => (field(c, 'c').record.groupId = 'nope'), '昵称：归属分组不存在'],
    [
      'a bad option sort order',
      (c) => (field(c, 'b').options[0].record.sortOrder = -1),
      '段位：选项排序须为 0–1000000000 的整数',
    ],
    ['a blank option label', (c) => (field(c, 'b').options[1].record.label = ' '), '段位：请填写选项名称'],
    ['a bad option code', (c) => (field(c, 'b').options[1].record.code = '白银'), '段位：选项标识格式无效'],
    [
      'option codes differing only in case',
      (c) => (field(c, 'b').options[1].record.code = 'GOLD'),
      '段位：选项标识重复',
    ],
  ])('%s', (_, edit, message) => {
    const copy = buildWorkingCopy(form())
    edit(copy)
    expect(validateWorkingCopy(copy)).toBe(message)
  })
})

describe('saving', () => {
  it('creates a new group first, then each field with the group id, each followed by its options', async () => {
    const copy = buildWorkingCopy({ groups: [], definitions: [], options: [] })
    const group = addGroup(copy, ids)
    const rank = addField(copy, 'select', group.record.id, undefined, ids)
    addOptionsFromText(rank, '黄金\n白银', ids)
    addField(copy, 'number', group.record.id, undefined, ids)
    const { calls, sent } = recorder()
    await saveWorkingCopy(copy, 'game', calls)
    expect(sent).toEqual([
      'POST group 新分组',
      'POST field 单选下拉 in s1',
      'POST option 黄金 of s2',
      'POST option 白银 of s2',
      'POST field 数字 in s1',
    ])
    expect(hasChanges(copy)).toBe(false)
  })

  it('sends only changed rows', async () => {
    const copy = buildWorkingCopy(form())
    field(copy, 'c').record.label = '角色名'
    field(copy, 'b').options[0].record.label = '黄金段'
    const { calls, sent } = recorder()
    await saveWorkingCopy(copy, 'game', calls)
    expect(sent).toEqual(['PATCH option o1', 'PATCH field c'])
  })

  it('a failure stops the sequence; what was saved stays saved and the next save goes on from there', async () => {
    const copy = buildWorkingCopy({ groups: [], definitions: [], options: [] })
    const group = addGroup(copy, ids)
    const first = addField(copy, 'text', group.record.id, undefined, ids)
    const second = addField(copy, 'text', group.record.id, undefined, ids)
    second.record.label = '第二个'
    const failing = recorder(3)
    await expect(saveWorkingCopy(copy, 'game', failing.calls)).rejects.toThrow('失败')
    expect(failing.sent).toEqual(['POST group 新分组', 'POST field 文本 in s1'])
    expect(groupChanged(group)).toBe(false)
    expect(fieldChanged(first)).toBe(false)
    expect(fieldChanged(second)).toBe(true)
    const again = recorder()
    await saveWorkingCopy(copy, 'game', again.calls)
    expect(again.sent).toEqual(['POST field 第二个 in s1'])
  })
})
