// Calendar dates of the date-range filter: ISO texts in the state, calendar dates in the editor.
import { parseDate, type CalendarDate, type DateValue } from '@internationalized/date'

const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/

export function parseIsoDate(value: unknown): CalendarDate | undefined {
  if (typeof value !== 'string' || !ISO_DATE.test(value)) return undefined
  try {
    return parseDate(value)
  } catch {
    return undefined
  }
}

/** Days from `start` to the same date `months` later: the longest span the calendar lets the user choose. */
export function spanDays(start: DateValue, months: number): number {
  return start.add({ months }).compare(start)
}
