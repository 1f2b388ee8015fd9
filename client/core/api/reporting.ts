// Failure toasts: the user sees a failure's own text only when it is Chinese, and equal failures once per 2.5 s.
import { ApiError, isApiError } from './errors'

export const GENERIC_FAILURE_MESSAGE = '请求失败，请稍后重试'
export const TOAST_DEDUPE_MS = 2500

const chinese = /[\u3400-\u9fff]/

/** Whether a text is one of ours to show: it holds at least one Chinese character. */
export const hasChinese = (text: string): boolean => chinese.test(text)

export function failureText(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : ''
  return hasChinese(message) ? message : GENERIC_FAILURE_MESSAGE
}

export interface FailureReporterOptions {
  /** Shows one error toast; `id` lets the toast library replace an equal toast instead of stacking it. */
  show: (text: string, id?: string) => void
  now?: () => number
}

export interface FailureReporter {
  report(error: unknown): void
}

export function createFailureReporter(options: FailureReporterOptions): FailureReporter {
  const now = options.now ?? (() => Date.now())
  const reported = new WeakSet<ApiError>()
  const recent = new Map<string, number>()

  return {
    report(error: unknown) {
      const text = failureText(error)
      if (!isApiError(error)) {
        options.show(text)
        return
      }
      if (reported.has(error)) return
      reported.add(error)
      const time = now()
      for (const [key, shownAt] of recent) if (time - shownAt > TOAST_DEDUPE_MS) recent.delete(key)
      const key = `api:${error.status}:${error.code}:${error.message}`
      if (recent.has(key)) return
      recent.set(key, time)
      options.show(text, key)
    },
  }
}
