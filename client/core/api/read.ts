// Runtime readers of service answers. A reader is a zod schema, the library the forms validate with too: each API
// function names the reader of its answer, the client runs it, and an answer of another shape fails like any other
// call, as an ApiError INVALID_RESPONSE, instead of reaching a page as a value that only claims to be typed.
import { z } from 'zod'
import { invalidResponse } from './errors'
import { hasChinese } from './reporting'

/** Reads an answer of unknown shape into a T, or fails. */
export type Reader<T> = z.ZodType<T, z.ZodTypeDef, unknown>

/** The value a reader produces. */
export type Read<R extends z.ZodTypeAny> = z.output<R>

export const UNREADABLE_ANSWER = '服务响应无法识别'
export const TOTAL_REQUIRED_MESSAGE = '服务端分页接口必须返回有效 total'

/**
 * Runs a reader. A mismatch fails with INVALID_RESPONSE: the message of the first issue that carries one of our own
 * (Chinese) texts, such as the paging rule's, else `message`.
 */
export function readAnswer<T>(reader: Reader<T>, answer: unknown, message = UNREADABLE_ANSWER): T {
  const result = reader.safeParse(answer)
  if (result.success) return result.data
  const own = result.error.issues.find((issue) => hasChinese(issue.message))
  throw invalidResponse(own?.message ?? message)
}

/** The total of a paged answer: a finite number ≥ 0. */
const total = z
  .number({ message: TOTAL_REQUIRED_MESSAGE })
  .finite(TOTAL_REQUIRED_MESSAGE)
  .nonnegative(TOTAL_REQUIRED_MESSAGE)

export function isValidTotal(value: unknown): value is number {
  return total.safeParse(value).success
}

/** A list that keeps the entries that read and drops the others; anything but a list reads as empty. */
function entries<T>(item: Reader<T>): Reader<T[]> {
  return z.unknown().transform((value) => {
    if (!Array.isArray(value)) return []
    const kept: T[] = []
    for (const entry of value) {
      const result = item.safeParse(entry)
      if (result.success) kept.push(result.data)
    }
    return kept
  })
}

export interface Page<T> {
  items: T[]
  total: number
  /** Further members (sums, statistics) pass through untouched for the page to read. */
  [extra: string]: unknown
}

/** A paged list answer: every entry of `items` read with `item`, and a valid `total`. */
function page<T>(item: Reader<T>): Reader<Page<T>> {
  return z.object({ items: z.array(item), total }).passthrough() as unknown as Reader<Page<T>>
}

export const read = { entries, page }
