// Checking the two bounds typed into a number-range editor before they are stored.
import { deepCopy, setPath, type FilterState } from './paths'
import type { NumberRangeFilterSchema } from './types'

export type RangeCheck =
  { ok: true; start: number | undefined; end: number | undefined } | { ok: false; message: string }

function parseBound(text: string | number | null | undefined): number | undefined | null {
  const trimmed = String(text ?? '').trim()
  if (trimmed === '') return undefined
  const value = Number(trimmed)
  return Number.isFinite(value) ? value : null
}

export function boundsMessage(min: number | undefined, max: number | undefined): string {
  return `请输入 ${min ?? '-∞'} ~ ${max ?? '+∞'} 之间的数字`
}

/** Empty boxes mean no bound; a bound outside min/max or not a number is refused; the schema's rule runs last. */
export function checkNumberRange(
  schema: NumberRangeFilterSchema,
  startText: string | number | null | undefined,
  endText: string | number | null | undefined,
  state: FilterState,
): RangeCheck {
  const start = parseBound(startText)
  const end = parseBound(endText)
  const outside = (value: number | undefined | null) =>
    value === null ||
    (value !== undefined &&
      ((schema.min !== undefined && value < schema.min) || (schema.max !== undefined && value > schema.max)))
  if (outside(start) || outside(end)) return { ok: false, message: boundsMessage(schema.min, schema.max) }
  const lower = start as number | undefined
  const upper = end as number | undefined
  if (lower !== undefined && upper !== undefined && schema.validation) {
    const trial = deepCopy(state)
    setPath(trial, schema.fields[0], lower)
    setPath(trial, schema.fields[1], upper)
    const verdict = schema.validation(trial)
    if (verdict !== true)
      return { ok: false, message: typeof verdict === 'string' && verdict ? verdict : '区间范围无效' }
  }
  return { ok: true, start: lower, end: upper }
}
