// How figures, changes and times are shown everywhere.
import type { Tone } from '../ui/tones'

export type ValueKind = 'money' | 'rate' | 'days' | 'count'

export const NONE = '—'

const grouped2 = new Intl.NumberFormat('zh-CN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })
const plain2 = new Intl.NumberFormat('zh-CN', {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
  useGrouping: false,
})
const days1 = new Intl.NumberFormat('zh-CN', { minimumFractionDigits: 1, maximumFractionDigits: 1, useGrouping: false })
const counts = new Intl.NumberFormat('zh-CN', { maximumFractionDigits: 20 })

const isEmpty = (value: unknown) => value === null || value === undefined || value === ''

/** A number, or a numeric text (money arrives as decimal strings); anything else is not a number. */
export function toNumber(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined
  if (typeof value === 'string' && /^\s*[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?\s*$/i.test(value)) return Number(value)
  return undefined
}

export function formatValue(value: unknown, kind: ValueKind): string {
  if (isEmpty(value)) return NONE
  const number = toNumber(value)
  if (number === undefined) return String(value)
  switch (kind) {
    case 'money':
      return `¥${grouped2.format(number)}`
    case 'rate':
      return `${plain2.format(number * 100)}%`
    case 'days':
      return days1.format(number)
    case 'count':
      return counts.format(number)
  }
}

/** The value with its unit ("个", "天"); the unit is left out when there is no value. */
export function formatFigure(value: unknown, kind: ValueKind, unit?: string): string {
  const text = formatValue(value, kind)
  return text === NONE || !unit ? text : `${text}${unit}`
}

export type Trend = -1 | 0 | 1

export interface ChangeBadge {
  text: string
  trend: Trend
  tone: Extract<Tone, 'green' | 'pink' | 'grey'>
}

const sign = (n: number): Trend => (n > 0 ? 1 : n < 0 ? -1 : 0)

/**
 * The change against the previous period: percentage points for rates, a relative change otherwise (none when
 * the previous value is 0). Rising is green and falling pink, reversed for inverse figures such as refunds.
 */
export function changeBadge(
  current: unknown,
  previous: unknown,
  kind: ValueKind,
  options: { inverse?: boolean } = {},
): ChangeBadge | null {
  const now = toNumber(current)
  const before = toNumber(previous)
  if (now === undefined || before === undefined) return null
  let shown: number
  let text: string
  if (kind === 'rate') {
    shown = Number(((now - before) * 100).toFixed(2))
    text = `${shown >= 0 ? '+' : ''}${shown.toFixed(2)} 个百分点`
  } else {
    if (before === 0) return null
    shown = Number((((now - before) / Math.abs(before)) * 100).toFixed(1))
    text = `${shown >= 0 ? '+' : ''}${shown.toFixed(1)}%`
  }
  // The rounded figure decides the trend, so a change that reads "+0.0%" is neutral too.
  const trend = sign(shown)
  const rising = options.inverse ? 'pink' : 'green'
  const falling = options.inverse ? 'green' : 'pink'
  return { text, trend, tone: trend === 0 ? 'grey' : trend > 0 ? rising : falling }
}

const dateTime = new Intl.DateTimeFormat('zh-CN', {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hour12: false,
})

/** An ISO 8601 time in the Chinese locale; "—" for none, the text itself when it is not a time. */
export function formatDateTime(value: string | null | undefined): string {
  if (!value) return NONE
  const time = new Date(value)
  return Number.isNaN(time.getTime()) ? value : dateTime.format(time)
}
