import { afterEach, describe, expect, it, vi } from 'vitest'
import { ApiError, CONNECTION_ERROR, CONNECTION_MESSAGE } from './errors'
import { createApiClient, idempotencyOptions, raisesAuthExpired, type RequestOptions } from './client'

type Answer = Response | (() => Promise<Response>) | Error

function setup(answer: Answer) {
  const calls: { url: string; init: RequestInit }[] = []
  const fetch = vi.fn(async (url: RequestInfo | URL, init?: RequestInit) => {
    calls.push({ url: String(url), init: init ?? {} })
    if (answer instanceof Error) throw answer
    return typeof answer === 'function' ? answer() : answer.clone()
  })
  const reported: unknown[] = []
  const onAuthExpired = vi.fn()
  const client = createApiClient({ fetch, reporter: { report: (e) => reported.push(e) }, onAuthExpired })
  return { client, calls, reported, onAuthExpired }
}

const json = (status: number, body: unknown, type = 'application/json') =>
  new Response(typeof body === 'string' ? body : JSON.stringify(body), { status, headers: { 'Content-Type': type } })

async function failure(promise: Promise<unknown>): Promise<ApiError> {
  try {
    await promise
  } catch (error) {
    expect(error).toBeInstanceOf(ApiError)
    return error as ApiError
  }
  throw new Error('the call did not fail')
}

afterEach(() => vi.useRealTimers())

describe('answers and failure normalisation', () => {
  it('resolves a 204 with nothing and a JSON object or array as decoded', async () => {
    expect(await setup(new Response(null, { status: 204 })).client.post('/x', { a: 1 })).toBeUndefined()
    expect(await setup(json(200, { ok: true })).client.get('/x')).toEqual({ ok: true })
    expect(await setup(json(200, [1, 2])).client.get('/x')).toEqual([1, 2])
  })

  it.each([
    ['the entry page served in place of the service', json(200, '<!doctype html><div id="app"></div>', 'text/html')],
    ['a JSON string', json(200, '"hello"')],
    ['a JSON number', json(200, '42')],
    ['JSON null', json(200, 'null')],
    ['an empty 200', new Response('', { status: 200 })],
  ])('a successful answer that is %s is a connection error', async (_name, response) => {
    const error = await failure(setup(response).client.get('/x'))
    expect([error.status, error.code, error.message, error.requestId]).toEqual([
      0,
      CONNECTION_ERROR,
      CONNECTION_MESSAGE,
      '',
    ])
  })

  it.each([
    [
      'a full error body',
      { code: 'STALE', message: '记录已被修改', requestId: 'r-1' },
      ['STALE', '记录已被修改', 'r-1', ''],
    ],
    [
      'a field the service blames',
      { code: 'VALIDATION_ERROR', message: '名称最多 20 个字', requestId: 'r-2', field: 'views[2].name' },
      ['VALIDATION_ERROR', '名称最多 20 个字', 'r-2', 'views[2].name'],
    ],
    ['a code that is not text', { code: 42, message: '出错了' }, ['HTTP_ERROR', '出错了', '', '']],
    [
      'members of other types',
      { code: null, message: ['x'], requestId: 7, field: ['name'] },
      ['HTTP_ERROR', '请求失败', '', ''],
    ],
    ['an array body', ['a'], ['HTTP_ERROR', '请求失败', '', '']],
    ['an HTML body', '<html>bad gateway</html>', ['HTTP_ERROR', '请求失败', '', '']],
  ])('an HTTP error with %s', async (_name, body, [code, message, requestId, field]) => {
    const error = await failure(setup(json(409, body)).client.get('/x'))
    expect(error.name).toBe('ApiError')
    expect([error.status, error.code, error.message, error.requestId, error.field]).toEqual([
      409,
      code,
      message,
      requestId,
      field,
    ])
  })

  it('a refused connection is status 0 CONNECTION_ERROR', async () => {
    const error = await failure(setup(new TypeError('Failed to fetch')).client.get('/x'))
    expect([error.status, error.code]).toEqual([0, CONNECTION_ERROR])
  })

  it('times out after 15 s by default and after the time-out a call asks for', async () => {
    vi.useFakeTimers()
    // A service that never answers: the request ends only when the client aborts it.
    const fetch = vi.fn(
      (_url: RequestInfo | URL, init?: RequestInit) =>
        new Promise<Response>((_resolve, reject) =>
          init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
        ),
    )
    const client = createApiClient({ fetch, reporter: { report: () => undefined } })

    const quick = client.get('/x').catch((e: ApiError) => e)
    await vi.advanceTimersByTimeAsync(14_999)
    expect(fetch.mock.calls[0][1]?.signal?.aborted).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect(await quick).toMatchObject({ status: 0, code: CONNECTION_ERROR })

    const long = client.post('/inventory/imports', {}, { timeout: 120_000 }).catch((e: ApiError) => e)
    await vi.advanceTimersByTimeAsync(60_000)
    expect(fetch.mock.calls[1][1]?.signal?.aborted).toBe(false)
    await vi.advanceTimersByTimeAsync(60_000)
    expect(await long).toMatchObject({ code: CONNECTION_ERROR })
  })
})

describe('the request', () => {
  it('goes to /api/v1 with cookies, Accept and a JSON body', async () => {
    const { client, calls } = setup(json(200, {}))
    await client.patch('/game-accounts/7', { price: '12.50' }, { query: { ids: [1, 2], draft: false } })
    const { url, init } = calls[0]
    expect(url).toBe('/api/v1/game-accounts/7?ids%5B%5D=1&ids%5B%5D=2&draft=false')
    expect(init.method).toBe('PATCH')
    expect(init.credentials).toBe('include')
    expect(init.headers).toMatchObject({ Accept: 'application/json', 'Content-Type': 'application/json' })
    expect(init.body).toBe('{"price":"12.50"}')
  })

  it('sends text as given and no body for get and delete', async () => {
    const { client, calls } = setup(json(200, {}))
    await client.post('/x', 'eyJ.a.b.c.d', { headers: { 'Content-Type': 'application/jose' } })
    await client.delete('/x/1')
    expect(calls[0].init.body).toBe('eyJ.a.b.c.d')
    expect((calls[0].init.headers as Record<string, string>)['Content-Type']).toBe('application/jose')
    expect(calls[1].init.body).toBeUndefined()
    expect(calls[1].init.method).toBe('DELETE')
  })

  it('adds Idempotency-Key only when there is a key', async () => {
    expect(idempotencyOptions('', { ignoreToast: true })).toEqual({ ignoreToast: true })
    expect(idempotencyOptions(undefined)).toEqual({})
    const options = idempotencyOptions('k-1', { headers: { 'X-A': '1' } })
    expect(options.headers).toEqual({ 'X-A': '1', 'Idempotency-Key': 'k-1' })

    const { client, calls } = setup(json(200, {}))
    await client.post('/game-accounts', {}, options)
    await client.post('/game-accounts', {}, { idempotencyKey: 'k-2' })
    await client.post('/game-accounts', {})
    expect((calls[0].init.headers as Record<string, string>)['Idempotency-Key']).toBe('k-1')
    expect((calls[1].init.headers as Record<string, string>)['Idempotency-Key']).toBe('k-2')
    expect(calls[2].init.headers).not.toHaveProperty('Idempotency-Key')
  })
})

describe('the session check on 401', () => {
  it.each<[string, RequestOptions, boolean]>([
    ['/auth/login', {}, false],
    ['/auth/profile', {}, false],
    ['/auth/status', {}, false],
    ['/auth/password', {}, false],
    ['/auth/me', {}, true],
    ['/auth/tenant', {}, true],
    ['/auth/workspaces', {}, true],
    ['/auth/change-initial-credentials', {}, true],
    ['/auth/logout', {}, true],
    ['/game-accounts', {}, true],
    ['/auth/me?x=1', {}, true],
    ['/game-accounts', { suppressAuthExpired: true }, false],
    ['/auth/me', { suppressAuthExpired: true }, false],
  ])('a 401 from %s %o raises auth-expired: %s', async (path, options, raised) => {
    const { client, onAuthExpired } = setup(json(401, { code: 'UNAUTHENTICATED', message: '请先登录' }))
    await failure(client.get(path, options))
    expect(onAuthExpired).toHaveBeenCalledTimes(raised ? 1 : 0)
  })

  it('other statuses never raise it', () => {
    expect(raisesAuthExpired(new ApiError(403, 'FORBIDDEN', '无权限'), '/game-accounts', {})).toBe(false)
    expect(raisesAuthExpired(new ApiError(0, CONNECTION_ERROR, ''), '/auth/me', {})).toBe(false)
  })
})

describe('reporting', () => {
  it('reports every failure unless ignoreToast', async () => {
    const noisy = setup(json(500, { code: 'X', message: '服务异常' }))
    const error = await failure(noisy.client.get('/x'))
    expect(noisy.reported).toEqual([error])

    const quiet = setup(json(500, { code: 'X', message: '服务异常' }))
    await failure(quiet.client.get('/x', { ignoreToast: true }))
    expect(quiet.reported).toEqual([])
  })

  it('runReportingFailures reports and resolves normally', async () => {
    const { client, reported } = setup(json(200, {}))
    const boom = new Error('失败了')
    await expect(client.runReportingFailures(() => Promise.reject(boom))).resolves.toBeUndefined()
    expect(reported).toEqual([boom])
    await expect(client.runReportingFailures(async () => 5)).resolves.toBe(5)
  })
})
