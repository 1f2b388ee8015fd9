import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiError } from './errors'
import { createFailureReporter, failureText, GENERIC_FAILURE_MESSAGE } from './reporting'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

function reporter() {
  const shown: [string, string | undefined][] = []
  return { shown, report: createFailureReporter({ show: (text, id) => shown.push([text, id]) }).report }
}

describe('failure toasts', () => {
  it('equal failures within 2.5 s show once; one 2.6 s after the first shows again', () => {
    const { shown, report } = reporter()
    report(new ApiError(409, 'STALE', '记录已被修改'))
    vi.advanceTimersByTime(1000)
    report(new ApiError(409, 'STALE', '记录已被修改'))
    vi.advanceTimersByTime(1600)
    report(new ApiError(409, 'STALE', '记录已被修改'))
    expect(shown).toEqual([
      ['记录已被修改', 'api:409:STALE:记录已被修改'],
      ['记录已被修改', 'api:409:STALE:记录已被修改'],
    ])
  })

  it('failures that differ in status, code or message each show', () => {
    const { shown, report } = reporter()
    report(new ApiError(409, 'STALE', '记录已被修改'))
    report(new ApiError(400, 'STALE', '记录已被修改'))
    report(new ApiError(409, 'OTHER', '记录已被修改'))
    report(new ApiError(409, 'STALE', '另一条消息'))
    expect(shown).toHaveLength(4)
  })

  it('the same error object shows once, even after the window, whoever reports it', () => {
    const { shown, report } = reporter()
    const error = new ApiError(500, 'X', '服务异常')
    report(error)
    vi.advanceTimersByTime(10_000)
    report(error)
    expect(shown).toHaveLength(1)
  })

  it('an error that is not an ApiError always shows, without de-duplication', () => {
    const { shown, report } = reporter()
    report(new Error('JWE 公钥字段无效'))
    report(new Error('JWE 公钥字段无效'))
    expect(shown).toEqual([
      ['JWE 公钥字段无效', undefined],
      ['JWE 公钥字段无效', undefined],
    ])
  })
})

describe('the text shown', () => {
  it.each([
    ['Internal Server Error', GENERIC_FAILURE_MESSAGE],
    ['', GENERIC_FAILURE_MESSAGE],
    ['保存失败', '保存失败'],
    ['Error 42: 库存不足', 'Error 42: 库存不足'],
    ['\u3400 at the lower end', '\u3400 at the lower end'],
    ['\u9fff at the upper end', '\u9fff at the upper end'],
    ['\u33ff just below', GENERIC_FAILURE_MESSAGE],
    ['ｶﾀｶﾅ and hangul 한국', GENERIC_FAILURE_MESSAGE],
  ])('%s → %s', (message, expected) => {
    expect(failureText(new ApiError(500, 'X', message))).toBe(expected)
  })
})
