// The command box's suggestions: a typed range ("100-500", "100+") offered for every number-range filter,
// matching nodes of the cascaders and options of the selects, and always the free-text search.
import { rangeText, type CascaderNode, type FilterItem, type FilterOption } from '@/core/filters'

export interface TypedRange {
  start?: number
  end?: number
}

const SEPARATORS = /\s*(?:-|~|～|到|至)\s*/
const NUMBER = /^\d+(?:\.\d+)?$/

/** "N+" (N and above) or A and/or B around "-", "~", "～", "到" or "至", at least one side given and A ≤ B. */
export function parseRange(text: string): TypedRange | undefined {
  const trimmed = text.trim()
  if (trimmed === '') return undefined
  if (trimmed.endsWith('+')) {
    const start = trimmed.slice(0, -1).trim()
    return NUMBER.test(start) ? { start: Number(start) } : undefined
  }
  const parts = trimmed.split(SEPARATORS)
  if (parts.length !== 2) return undefined
  const [a, b] = parts
  if ((a !== '' && !NUMBER.test(a)) || (b !== '' && !NUMBER.test(b)) || (a === '' && b === '')) return undefined
  const range: TypedRange = {}
  if (a !== '') range.start = Number(a)
  if (b !== '') range.end = Number(b)
  if (range.start !== undefined && range.end !== undefined && range.start > range.end) return undefined
  return range
}

export type Suggestion =
  | { kind: 'range'; group: string; label: string; item: FilterItem; range: TypedRange }
  | { kind: 'node'; group: string; label: string; item: FilterItem; path: CascaderNode[] }
  | { kind: 'option'; group: string; label: string; item: FilterItem; option: FilterOption }
  | { kind: 'search'; group: string; label: string; text: string }

const MAX_SUGGESTIONS = 10
const NODES_PER_CASCADER = 5
const OPTIONS_PER_SELECT = 3

function nodesMatching(nodes: CascaderNode[], needle: string, trail: CascaderNode[] = []): CascaderNode[][] {
  const out: CascaderNode[][] = []
  for (const node of nodes) {
    const path = [...trail, node]
    if (node.selectable !== false && node.label.toLowerCase().includes(needle)) out.push(path)
    if (node.children) out.push(...nodesMatching(node.children, needle, path))
  }
  return out
}

/** The suggestions for the typed text, in the order they are offered. */
export function suggestionsFor(text: string, items: readonly FilterItem[]): Suggestion[] {
  const trimmed = text.trim()
  if (trimmed === '') return []
  const needle = trimmed.toLowerCase()
  const offered: Suggestion[] = []
  const range = parseRange(trimmed)
  if (range)
    for (const item of items)
      if (item.schema.type === 'number-range')
        offered.push({
          kind: 'range',
          group: '数值区间',
          label: `${item.label} ${rangeText(range.start, range.end)}`,
          item,
          range,
        })
  for (const item of items) {
    if (item.schema.type !== 'cascader') continue
    for (const path of nodesMatching(item.schema.options(), needle).slice(0, NODES_PER_CASCADER))
      offered.push({ kind: 'node', group: item.label, label: path.map((node) => node.label).join(' / '), item, path })
  }
  for (const item of items) {
    if (item.schema.type !== 'select' && item.schema.type !== 'radio') continue
    const matches = item.options.filter((option) => !option.disabled && option.label.toLowerCase().includes(needle))
    for (const option of matches.slice(0, OPTIONS_PER_SELECT))
      offered.push({ kind: 'option', group: item.label, label: option.label, item, option })
  }
  return [
    ...offered.slice(0, MAX_SUGGESTIONS),
    { kind: 'search', group: '搜索', label: `编号、手机号、UID、账号、标题含「${trimmed}」`, text: trimmed },
  ]
}

/** Arrow keys move the highlight around the list, wrapping at both ends. */
export function moveHighlight(current: number, count: number, step: 1 | -1): number {
  if (count === 0) return -1
  if (current < 0) return step === 1 ? 0 : count - 1
  return (current + step + count) % count
}

/** Pill fitting: 128 px stay for the input, 6 px between pills; when not all fit, count while 50 px more fit. */
export function fittingPills(widths: readonly number[], available: number): number {
  const room = available - 128
  let used = 0
  for (let i = 0; i < widths.length; i++) {
    used += widths[i] + (i > 0 ? 6 : 0)
    if (used > room) {
      let shown = 0
      let width = 50
      for (let j = 0; j < widths.length; j++) {
        width += widths[j] + (j > 0 ? 6 : 0)
        if (width > room) break
        shown++
      }
      return shown
    }
  }
  return widths.length
}
