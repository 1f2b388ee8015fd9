// What a filter is called and how its current value reads, for chips, sheet buttons and saved-view names.
import { getPath, isEmptyValue, type FilterState } from './paths'
import type { CascaderNode, FilterItem, FilterOption, FilterSchema } from './types'

export function fieldsOf(schema: FilterSchema): string[] {
  if (schema.fields && schema.fields.length > 0) return [...schema.fields]
  if (schema.field) return [schema.field]
  return schema.type === 'input' ? ['keyword'] : []
}

function placeholderText(schema: FilterSchema): string | undefined {
  const placeholder = schema.placeholder
  if (typeof placeholder === 'string') return placeholder
  return placeholder?.start
}

/** The schema's label; else its placeholder without a leading "请输入"/"请选择"; else the first path segment. */
export function filterLabel(schema: FilterSchema): string {
  if (schema.label) return schema.label
  const placeholder = placeholderText(schema)
    ?.replace(/^(请输入|请选择)/, '')
    .trim()
  if (placeholder) return placeholder
  return fieldsOf(schema)[0]?.split('.')[0] ?? ''
}

function optionLabel(options: FilterOption[], value: unknown): string {
  const match = options.find((option) => option.value === value)
  return match ? match.label : String(value)
}

/** The nodes of the picked path, root first, following each level's node whose field holds its value. */
export function pickedPath(nodes: CascaderNode[], state: FilterState): CascaderNode[] {
  const path: CascaderNode[] = []
  let level: CascaderNode[] | undefined = nodes
  while (level && level.length > 0) {
    const picked: CascaderNode | undefined = level.find(
      (node) => !isEmptyValue(getPath(state, node.field)) && getPath(state, node.field) === node.value,
    )
    if (!picked) break
    path.push(picked)
    level = picked.children
  }
  return path
}

export function rangeText(start: unknown, end: unknown): string {
  const hasStart = !isEmptyValue(start)
  const hasEnd = !isEmptyValue(end)
  if (hasStart && hasEnd) return `${String(start)} ~ ${String(end)}`
  if (hasStart) return `≥ ${String(start)}`
  if (hasEnd) return `≤ ${String(end)}`
  return ''
}

export function displayText(item: FilterItem, state: FilterState): string {
  const schema = item.schema
  const values = item.fields.map((field) => getPath(state, field))
  switch (schema.type) {
    case 'cascader':
      return pickedPath(schema.options(), state)
        .map((node) => node.label)
        .join(' / ')
    case 'select':
    case 'radio': {
      const value = values[0]
      if (isEmptyValue(value)) return ''
      const chosen: unknown[] = Array.isArray(value) ? value : [value]
      return chosen.map((entry) => optionLabel(item.options, entry)).join('、')
    }
    case 'input':
      return isEmptyValue(values[0]) ? '' : String(values[0])
    case 'number-range':
    case 'date-range':
      return rangeText(values[0], values[1])
  }
}

export function hasAnyValue(item: FilterItem, state: FilterState): boolean {
  return item.fields.some((field) => !isEmptyValue(getPath(state, field)))
}
