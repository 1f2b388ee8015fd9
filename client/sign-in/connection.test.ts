import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiError, connectionError } from '@/core/api'
import { createServiceConnection, isConnectionFailure, RECHECK_MS } from './connection'

describe('isConnectionFailure', () => {
  it.each([
    ['no answer', connectionError(), true],
    ['a proxy without its service', new ApiError(502, 'HTTP_ERROR', '请求失败'), true],
    ['the service unable to serve', new ApiError(503, 'SERVICE_UNAVAILABLE', '服务暂不可用'), true],
    ['a gateway time-out', new ApiError(504, 'HTTP_ERROR', '请求失败'), true],
    ['wrong credentials', new ApiError(401, 'INVALID_CREDENTIALS', '账号或密码错误'), false],
    ['too many attempts', new ApiError(429, 'TOO_MANY_ATTEMPTS', '尝试次数过多'), false],
    ['an unreadable answer', new ApiError(0, 'INVALID_RESPONSE', '无法读取'), false],
    ['not an API error', new Error('x'), false],
  ])('%s', (_, error, expected) => {
    expect(isConnectionFailure(error)).toBe(expected)
  })
})

describe('createServiceConnection', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  const setup = () => {
    let up = true
    const calls = { probe: 0, quiet: 0 }
    const answer = () => (up ? Promise.resolve({}) : Promise.reject(connectionError()))
    const connection = createServiceConnection({
      probe: () => (calls.probe++, answer()),
      quietProbe: () => (calls.quiet++, answer()),
    })
    return { connection, calls, setUp: (value: boolean) => (up = value) }
  }

  it('a failed request turns the line red, quiet re-checks follow until the service answers, then green', async () => {
    const { connection, calls, setUp } = setup()
    await connection.check()
    expect(connection.state.value).toBe('online')
    expect(connection.reached.value).toBe(true)

    setUp(false)
    connection.failed(connectionError())
    expect(connection.state.value).toBe('offline')
    await vi.advanceTimersByTimeAsync(RECHECK_MS * 3)
    expect(calls.quiet).toBe(3)
    expect(connection.state.value).toBe('offline')

    setUp(true)
    await vi.advanceTimersByTimeAsync(RECHECK_MS)
    expect(connection.state.value).toBe('online')
    // Back online, nothing more is asked.
    await vi.advanceTimersByTimeAsync(RECHECK_MS * 5)
    expect(calls.quiet).toBe(4)
    expect(calls.probe).toBe(1)
  })

  it('an opening check that fails keeps trying by itself; the form is reached when the service answers', async () => {
    const { connection, calls, setUp } = setup()
    setUp(false)
    await connection.check()
    expect([connection.state.value, connection.reached.value]).toEqual(['offline', false])
    setUp(true)
    await vi.advanceTimersByTimeAsync(RECHECK_MS)
    expect([connection.state.value, connection.reached.value]).toEqual(['online', true])
    expect(calls).toEqual({ probe: 1, quiet: 1 })
  })

  it('failures that are answers of the service change nothing', async () => {
    const { connection, calls } = setup()
    await connection.check()
    connection.failed(new ApiError(401, 'INVALID_CREDENTIALS', '账号或密码错误'))
    await vi.advanceTimersByTimeAsync(RECHECK_MS * 2)
    expect(connection.state.value).toBe('online')
    expect(calls.quiet).toBe(0)
  })

  it('several failures make one timer; "重新连接服务" replaces it; stop ends the re-checks', async () => {
    const { connection, calls, setUp } = setup()
    await connection.check()
    setUp(false)
    connection.failed(connectionError())
    connection.failed(connectionError())
    await vi.advanceTimersByTimeAsync(RECHECK_MS)
    expect(calls.quiet).toBe(1)

    const manual = connection.check()
    expect(connection.state.value).toBe('checking')
    await manual
    expect(connection.state.value).toBe('offline')
    await vi.advanceTimersByTimeAsync(RECHECK_MS - 1)
    expect(calls.quiet).toBe(1)

    connection.stop()
    setUp(true)
    await vi.advanceTimersByTimeAsync(RECHECK_MS * 3)
    expect(calls.quiet).toBe(1)
    expect(connection.state.value).toBe('offline')
  })

  it('an answer that arrives after a newer failure does not turn the line green', async () => {
    let release: () => void = () => {}
    const connection = createServiceConnection({
      probe: () => new Promise((done) => (release = () => done({}))),
      quietProbe: () => Promise.reject(connectionError()),
    })
    const slow = connection.check()
    connection.failed(connectionError())
    release()
    await slow
    expect(connection.state.value).toBe('offline')
  })
})
