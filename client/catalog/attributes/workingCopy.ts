// The attribute designer's working copy: every group and field of a game's attribute form with its saved
// snapshot, the edits the designer makes (new rows, moves with renumbering, kind changes, copies, bulk options),
// the checks before saving, and the save itself as a sequence of single calls that may stop half-way and keeps
// what it saved. Plain data and functions, so the designer's components stay thin and the rules are tested here.
import type {
  AttributeDefinition,
  AttributeForm,
  AttributeGroup,
  AttributeOption,
  AttributeRowCalls,
  ControlType,
  DefinitionBody,
  GroupBody,
  OptionBody,
} from '../api'
import { CONTROL_KINDS, carriesOptions, controlKind, valueTypeOf } from './kinds'

export interface OptionRow {
  record: AttributeOption
  /** The record as last saved; null for a row never saved. */
  snapshot: string | null
}
export interface GroupRow {
  record: AttributeGroup
  snapshot: string | null
}
export interface FieldRow {
  record: AttributeDefinition
  snapshot: string | null
  options: OptionRow[]
}
export interface WorkingCopy {
  groups: GroupRow[]
  fields: FieldRow[]
}

export const SORT_ORDER_MAX = 1_000_000_000

function groupBody(g: AttributeGroup): GroupBody {
  return { name: g.name, sortOrder: g.sortOrder, enabled: g.enabled }
}

function definitionBody(d: AttributeDefinition): DefinitionBody {
  const rules: AttributeDefinition['rules'] = {}
  for (const key of ['minLength', 'maxLength', 'min', 'max'] as const)
    if (typeof d.rules[key] === 'number') rules[key] = d.rules[key]
  if (d.rules.integer) rules.integer = true
  return {
    groupId: d.groupId ?? '',
    code: d.code,
    label: d.label,
    controlType: d.controlType,
    valueType: valueTypeOf(d.controlType),
    unit: d.unit ?? '',
    helpText: d.helpText ?? '',
    rules,
    sortOrder: d.sortOrder,
    enabled: d.enabled,
    requiredOnIntake: d.requiredOnIntake,
    requiredOnListing: d.requiredOnListing,
    isPublic: d.isPublic,
    filterable: d.filterable,
  }
}

function optionBody(o: AttributeOption): OptionBody {
  return {
    attributeId: o.attributeId,
    code: o.code,
    label: o.label,
    category: o.category ?? '',
    enabled: o.enabled,
    sortOrder: o.sortOrder,
  }
}

const serialise = (body: unknown) => JSON.stringify(body)
// Records are plain JSON; this copy also works on reactive proxies, which structuredClone refuses.
const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T

export const groupChanged = (row: GroupRow) => row.snapshot !== serialise(groupBody(row.record))
export const fieldChanged = (row: FieldRow) => row.snapshot !== serialise(definitionBody(row.record))
export const optionChanged = (row: OptionRow) => row.snapshot !== serialise(optionBody(row.record))

export function hasChanges(copy: WorkingCopy): boolean {
  return copy.groups.some(groupChanged) || copy.fields.some((f) => fieldChanged(f) || f.options.some(optionChanged))
}

const bySortOrder = <T extends { sortOrder: number }>(a: T, b: T) => a.sortOrder - b.sortOrder

/** Rebuilds the working copy from the attribute form: deep copies of every row, each with its saved snapshot. */
export function buildWorkingCopy(form: AttributeForm): WorkingCopy {
  const copy = clone
  const groups = [...form.groups].sort(bySortOrder).map((g) => {
    const record = copy(g)
    return { record, snapshot: serialise(groupBody(record)) }
  })
  const fields = [...form.definitions].sort(bySortOrder).map((d) => {
    const record = copy({ ...d, groupId: d.groupId ?? '', rules: d.rules ?? {} })
    // An image field saved as required on intake before the service refused it: its next save clears that.
    if (record.valueType === 'image') record.requiredOnIntake = false
    const options = form.options
      .filter((o) => o.attributeId === d.id)
      .sort(bySortOrder)
      .map((o) => {
        const option = copy(o)
        return { record: option, snapshot: serialise(optionBody(option)) }
      })
    return { record, snapshot: serialise(definitionBody(record)), options }
  })
  return { groups, fields }
}

// --- sections and order ---------------------------------------------------------------------------------------------

/** The fields of one section ("" = ungrouped) in display order. */
export function sectionFields(copy: WorkingCopy, groupId: string): FieldRow[] {
  return copy.fields.filter((f) => (f.record.groupId ?? '') === groupId).sort((a, b) => bySortOrder(a.record, b.record))
}

export function orderedGroups(copy: WorkingCopy): GroupRow[] {
  return [...copy.groups].sort((a, b) => bySortOrder(a.record, b.record))
}

/** Gives every row its position (0, 1, 2, …); rows already there are not touched, so they are not sent again. */
function renumber(records: { sortOrder: number }[]) {
  records.forEach((record, position) => {
    if (record.sortOrder !== position) record.sortOrder = position
  })
}

/** Moves X before B in a list (B absent: to the end) and renumbers the list. */
function moveWithin<T extends { sortOrder: number }>(list: T[], moved: T, before?: T) {
  const rest = list.filter((item) => item !== moved).sort(bySortOrder)
  const at = before ? rest.indexOf(before) : -1
  rest.splice(at < 0 ? rest.length : at, 0, moved)
  renumber(rest)
}

/** A field moved to a section takes that section's group, then is moved within it. Moving onto itself does nothing. */
export function moveField(copy: WorkingCopy, field: FieldRow, groupId: string, before?: FieldRow) {
  if (before === field) return
  field.record.groupId = groupId
  const section = sectionFields(copy, groupId).map((f) => f.record)
  moveWithin(section, field.record, before?.record)
}

export function moveGroup(copy: WorkingCopy, group: GroupRow, before?: GroupRow) {
  if (before === group) return
  moveWithin(
    copy.groups.map((g) => g.record),
    group.record,
    before?.record,
  )
}

/** An option dragged onto another is taken out and put at that option's place; all options are renumbered. */
export function moveOption(field: FieldRow, moved: OptionRow, target: OptionRow) {
  if (moved === target) return
  const list = [...field.options].sort((a, b) => bySortOrder(a.record, b.record))
  const to = list.indexOf(target)
  list.splice(list.indexOf(moved), 1)
  list.splice(to, 0, moved)
  field.options = list
  list.forEach((o, position) => {
    if (o.record.sortOrder !== position) o.record.sortOrder = position
  })
}

// --- new rows -----------------------------------------------------------------------------------------------------------

export type NewId = () => string
const defaultId: NewId = () => crypto.randomUUID()
const compact = (uuid: string) => uuid.replace(/-/g, '')
const nextSortOrder = (records: { sortOrder: number }[]) =>
  records.length === 0 ? 0 : Math.max(...records.map((r) => r.sortOrder)) + 1

export function addGroup(copy: WorkingCopy, newId: NewId = defaultId): GroupRow {
  const row: GroupRow = {
    record: { id: newId(), name: '新分组', enabled: true, sortOrder: nextSortOrder(copy.groups.map((g) => g.record)) },
    snapshot: null,
  }
  copy.groups.push(row)
  return row
}

function blankField(control: ControlType, groupId: string, sortOrder: number, id: string): FieldRow {
  return {
    record: {
      id,
      groupId,
      code: `field_${compact(id)}`,
      label: controlKind(control).label,
      controlType: control,
      valueType: valueTypeOf(control),
      unit: '',
      helpText: '',
      rules: {},
      sortOrder,
      enabled: true,
      requiredOnIntake: false,
      requiredOnListing: false,
      isPublic: false,
      filterable: false,
    },
    snapshot: null,
    options: [],
  }
}

/** A new field of the kind at the end of the section, or before `before` in it. */
export function addField(
  copy: WorkingCopy,
  control: ControlType,
  groupId: string,
  before?: FieldRow,
  newId: NewId = defaultId,
): FieldRow {
  const section = sectionFields(copy, groupId)
  const row = blankField(control, groupId, nextSortOrder(section.map((f) => f.record)), newId())
  copy.fields.push(row)
  if (before) moveField(copy, row, groupId, before)
  return row
}

export type Selection = { kind: 'group'; row: GroupRow } | { kind: 'field'; row: FieldRow } | null

/** A palette click: into the selected group at its end; right after the selected field; else ungrouped, last. */
export function addFieldByClick(
  copy: WorkingCopy,
  control: ControlType,
  selection: Selection,
  newId: NewId = defaultId,
): FieldRow {
  if (selection?.kind === 'group') return addField(copy, control, selection.row.record.id, undefined, newId)
  if (selection?.kind === 'field') {
    const groupId = selection.row.record.groupId ?? ''
    const section = sectionFields(copy, groupId)
    const next = section[section.indexOf(selection.row) + 1]
    return addField(copy, control, groupId, next, newId)
  }
  return addField(copy, control, '', undefined, newId)
}

export function addOption(field: FieldRow, label = '', newId: NewId = defaultId): OptionRow {
  const id = newId()
  const row: OptionRow = {
    record: {
      id,
      attributeId: field.record.id,
      code: `option_${compact(id)}`,
      label,
      category: '',
      enabled: true,
      sortOrder: field.options.length,
    },
    snapshot: null,
  }
  field.options.push(row)
  return row
}

/** Lines of text as new options: trimmed, empty lines and names already there (or earlier in the text) skipped. */
export function addOptionsFromText(field: FieldRow, text: string, newId: NewId = defaultId): OptionRow[] {
  const seen = new Set(field.options.map((o) => o.record.label.trim()))
  const added: OptionRow[] = []
  for (const line of text.split(/\r?\n/)) {
    const name = line.trim()
    if (name === '' || seen.has(name)) continue
    seen.add(name)
    added.push(addOption(field, name, newId))
  }
  return added
}

/** "复制字段": same kind, group, unit, help, rules and flags, "副本" after the label, copies of the options. */
export function copyField(copy: WorkingCopy, source: FieldRow, newId: NewId = defaultId): FieldRow {
  const id = newId()
  const s = source.record
  const row: FieldRow = {
    record: {
      ...clone(s),
      id,
      code: `field_${compact(id)}`,
      label: `${s.label}副本`,
      sortOrder: s.sortOrder + 1,
    },
    snapshot: null,
    options: [],
  }
  for (const [position, option] of [...source.options].sort((a, b) => bySortOrder(a.record, b.record)).entries()) {
    const added = addOption(row, option.record.label, newId)
    added.record.category = option.record.category ?? ''
    added.record.enabled = option.record.enabled
    added.record.sortOrder = position
  }
  copy.fields.push(row)
  const groupId = s.groupId ?? ''
  const others = sectionFields(copy, groupId).filter((f) => f !== row)
  moveField(copy, row, groupId, others[others.indexOf(source) + 1])
  return row
}

/**
 * Changing the kind: a new value kind clears the rules; image and date-time are never filters; images are never
 * public nor required on intake (they are uploaded once the account exists).
 */
export function changeKind(field: FieldRow, control: ControlType) {
  const d = field.record
  const value = valueTypeOf(control)
  if (value !== d.valueType) d.rules = {}
  d.controlType = control
  d.valueType = value
  if (value === 'image' || value === 'datetime') d.filterable = false
  if (value === 'image') {
    d.isPublic = false
    d.requiredOnIntake = false
  }
}

/** The kinds a field may take: without options anything offered (plus its own legacy kind); with options only option kinds. */
export function kindChoices(field: FieldRow): { control: ControlType; label: string; disabled: boolean }[] {
  const withOptions = field.options.length > 0
  return controlKindsFor(field.record.controlType).map((kind) => ({
    control: kind.control,
    label: kind.label,
    disabled: withOptions && !carriesOptions(kind.value),
  }))
}
function controlKindsFor(current: ControlType) {
  return CONTROL_KINDS.filter((k) => k.palette || k.control === current)
}

// --- removing -----------------------------------------------------------------------------------------------------------

export const FIELD_MOVE_PENDING = '请先保存字段归属的修改，再删除分组'

/** Why the group cannot be deleted now: a saved field moved into or out of it and not saved since. */
export function groupDeleteBlock(copy: WorkingCopy, group: GroupRow): string | null {
  for (const field of copy.fields) {
    if (field.snapshot === null) continue
    const savedGroup = (JSON.parse(field.snapshot) as DefinitionBody).groupId ?? ''
    const currentGroup = field.record.groupId ?? ''
    if (savedGroup !== currentGroup && (savedGroup === group.record.id || currentGroup === group.record.id))
      return FIELD_MOVE_PENDING
  }
  return null
}

export function removeField(copy: WorkingCopy, field: FieldRow) {
  copy.fields = copy.fields.filter((f) => f !== field)
}

export function removeGroup(copy: WorkingCopy, group: GroupRow) {
  copy.groups = copy.groups.filter((g) => g !== group)
  copy.fields = copy.fields.filter((f) => (f.record.groupId ?? '') !== group.record.id)
}

// --- checks before saving -----------------------------------------------------------------------------------------------

const CODE = /^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$/
const validSortOrder = (n: number) => Number.isInteger(n) && n >= 0 && n <= SORT_ORDER_MAX

/** The first problem, row by row in working-copy order, as the toast shows it; null when the copy may be saved. */
export function validateWorkingCopy(copy: WorkingCopy): string | null {
  for (const g of copy.groups) {
    if (g.record.name.trim() === '') return '请填写分组名称'
    if (!validSortOrder(g.record.sortOrder)) return '排序须为 0–1000000000 的整数'
  }
  const groupIds = new Set(copy.groups.map((g) => g.record.id))
  const codes = new Set<string>()
  for (const f of copy.fields) {
    const d = f.record
    const label = d.label
    if (label.trim() === '') return '请填写字段名称'
    if (!validSortOrder(d.sortOrder)) return '排序须为 0–1000000000 的整数'
    if (f.options.length > 0 && !carriesOptions(valueTypeOf(d.controlType)))
      return `${label}：含有选项，不能改为非选项类型；请新增字段`
    const { min, max, minLength, maxLength } = d.rules
    if (
      (min !== undefined && max !== undefined && min > max) ||
      (minLength !== undefined && maxLength !== undefined && minLength > maxLength)
    )
      return `${label}：最小值不能大于最大值`
    if (!CODE.test(d.code)) return `${label}：字段标识须为 1–64 位字母、数字、下划线或连字符`
    const code = d.code.toLowerCase()
    if (codes.has(code)) return `${label}：字段标识重复`
    codes.add(code)
    if ((d.groupId ?? '') !== '' && !groupIds.has(d.groupId ?? '')) return `${label}：归属分组不存在`
    const optionCodes = new Set<string>()
    for (const o of f.options) {
      if (!validSortOrder(o.record.sortOrder)) return `${label}：选项排序须为 0–1000000000 的整数`
      if (o.record.label.trim() === '') return `${label}：请填写选项名称`
      if (!CODE.test(o.record.code)) return `${label}：选项标识格式无效`
      const optionCode = o.record.code.toLowerCase()
      if (optionCodes.has(optionCode)) return `${label}：选项标识重复`
      optionCodes.add(optionCode)
    }
  }
  return null
}

// --- saving ---------------------------------------------------------------------------------------------------------------

/**
 * Saves every changed row: groups first (a new group's service id re-points the fields that named its temporary
 * id), then each field followed by its options. Each successful call renews that row's snapshot, so a failure
 * (which is thrown) leaves the saved rows saved and the next save continues where this one stopped.
 */
export async function saveWorkingCopy(copy: WorkingCopy, gameId: string, calls: AttributeRowCalls): Promise<void> {
  for (const g of copy.groups) {
    if (!groupChanged(g)) continue
    const body = groupBody(g.record)
    if (g.snapshot === null) {
      const temporary = g.record.id
      const { id } = await calls.createGroup(gameId, body)
      g.record.id = id
      for (const f of copy.fields) if (f.record.groupId === temporary) f.record.groupId = id
    } else {
      await calls.updateGroup(gameId, g.record.id, body)
    }
    g.snapshot = serialise(groupBody(g.record))
  }
  for (const f of copy.fields) {
    if (fieldChanged(f)) {
      const body = definitionBody(f.record)
      if (f.snapshot === null) f.record.id = (await calls.createDefinition(gameId, body)).id
      else await calls.updateDefinition(gameId, f.record.id, body)
      f.record.valueType = body.valueType
      f.snapshot = serialise(definitionBody(f.record))
    }
    for (const o of f.options) {
      o.record.attributeId = f.record.id
      if (!optionChanged(o)) continue
      const body = optionBody(o.record)
      if (o.snapshot === null) o.record.id = (await calls.createOption(gameId, body)).id
      else await calls.updateOption(gameId, o.record.id, body)
      o.snapshot = serialise(optionBody(o.record))
    }
  }
}

/** The working copy as an attribute form (what the preview renders). */
export function asForm(copy: WorkingCopy): AttributeForm {
  return {
    groups: orderedGroups(copy).map((g) => g.record),
    definitions: copy.fields.map((f) => f.record),
    options: copy.fields.flatMap((f) => f.options.map((o) => o.record)),
  }
}
