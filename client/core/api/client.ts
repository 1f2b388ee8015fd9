// The service API client. One request passes through named steps in this order: build, transmit, read, and on
// failure normalise, session check, report, reject. No step retries.
import { ApiError, connectionError, httpError, normaliseFailure } from './errors'
import { buildQuery, type Query } from './query'
import { readAnswer, type Reader } from './read'
import type { FailureReporter } from './reporting'

export const API_BASE = '/api/v1'
export const DEFAULT_TIMEOUT_MS = 15_000
/** The inventory import preview and import calls take longer than anything else. */
export const LONG_TIMEOUT_MS = 120_000
export const AUTH_EXPIRED_EVENT = 'auth-expired'
export const IDEMPOTENCY_HEADER = 'Idempotency-Key'

export interface RequestOptions {
  query?: Query
  headers?: Record<string, string>
  timeout?: number
  /** The caller shows the failure itself (or stays silent). */
  ignoreToast?: boolean
  /** A 401 on this request never raises "auth-expired". */
  suppressAuthExpired?: boolean
  idempotencyKey?: string
}

/** A call whose answer matters names its reader; the promise then holds the value the reader made. */
export interface ReadingOptions<T> extends RequestOptions {
  read: Reader<T>
  /** The message of the INVALID_RESPONSE failure when the answer does not read (a default otherwise). */
  unreadable?: string
}

export type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE'

export interface RequestDescription extends RequestOptions {
  method: Method
  path: string
  body?: unknown
  read?: Reader<unknown>
  unreadable?: string
}

export type ReadingRequest<T> = RequestDescription & ReadingOptions<T>

/** Paths under /auth/ whose 401 means the session is gone; every other /auth/ call's 401 is an ordinary failure. */
export const SESSION_AUTH_PATHS: readonly string[] = [
  '/auth/tenant',
  '/auth/workspaces',
  '/auth/me',
  '/auth/change-initial-credentials',
  '/auth/logout',
]

export function raisesAuthExpired(error: ApiError, path: string, options: RequestOptions): boolean {
  if (error.status !== 401 || options.suppressAuthExpired) return false
  const bare = path.split(/[?#]/, 1)[0]
  return !bare.startsWith('/auth/') || SESSION_AUTH_PATHS.includes(bare)
}

/** Returns the options with the idempotency header set; without a key they come back unchanged. */
export function idempotencyOptions<T extends RequestOptions>(key: string | null | undefined, options?: T): T {
  const base = (options ?? {}) as T
  if (!key) return base
  return { ...base, headers: { ...base.headers, [IDEMPOTENCY_HEADER]: key } }
}

export interface ApiClientOptions {
  baseUrl?: string
  fetch?: typeof fetch
  reporter: FailureReporter
  /** Raised for a 401 that means the session is gone. */
  onAuthExpired?: () => void
}

// Without a reader an answer is `unknown`: nothing reaches a page typed unless it was read.
export interface ApiClient {
  send<T>(request: ReadingRequest<T>): Promise<T>
  send(request: RequestDescription): Promise<unknown>
  get<T>(path: string, options: ReadingOptions<T>): Promise<T>
  get(path: string, options?: RequestOptions): Promise<unknown>
  delete<T>(path: string, options: ReadingOptions<T>): Promise<T>
  delete(path: string, options?: RequestOptions): Promise<unknown>
  post<T>(path: string, body: unknown, options: ReadingOptions<T>): Promise<T>
  post(path: string, body?: unknown, options?: RequestOptions): Promise<unknown>
  put<T>(path: string, body: unknown, options: ReadingOptions<T>): Promise<T>
  put(path: string, body?: unknown, options?: RequestOptions): Promise<unknown>
  patch<T>(path: string, body: unknown, options: ReadingOptions<T>): Promise<T>
  patch(path: string, body?: unknown, options?: RequestOptions): Promise<unknown>
  reportFailure(error: unknown): void
  runReportingFailures<T>(action: () => Promise<T>): Promise<T | undefined>
}

interface Prepared {
  url: string
  init: RequestInit
  timeout: number
}

function isPlainBody(body: unknown): boolean {
  return body !== null && typeof body === 'object' && !(body instanceof Blob) && !(body instanceof ArrayBuffer)
}

function buildRequest(baseUrl: string, request: RequestDescription): Prepared {
  const query = buildQuery(request.query)
  const headers: Record<string, string> = { Accept: 'application/json' }
  let body: BodyInit | undefined
  if (request.body !== undefined) {
    if (typeof request.body === 'string') {
      body = request.body
      headers['Content-Type'] = 'text/plain;charset=UTF-8'
    } else if (isPlainBody(request.body)) {
      body = JSON.stringify(request.body)
      headers['Content-Type'] = 'application/json'
    } else {
      body = request.body as BodyInit
    }
  }
  if (request.idempotencyKey) headers[IDEMPOTENCY_HEADER] = request.idempotencyKey
  Object.assign(headers, request.headers)
  return {
    url: `${baseUrl}${request.path}${query ? (request.path.includes('?') ? '&' : '?') + query : ''}`,
    init: { method: request.method, headers, body, credentials: 'include' },
    timeout: request.timeout ?? DEFAULT_TIMEOUT_MS,
  }
}

async function transmit(fetcher: typeof fetch, prepared: Prepared): Promise<Response> {
  const controller = new AbortController()
  const timer = setTimeout(() => controller.abort(), prepared.timeout)
  try {
    return await fetcher(prepared.url, { ...prepared.init, signal: controller.signal })
  } catch {
    throw connectionError()
  } finally {
    clearTimeout(timer)
  }
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text)
  } catch {
    return undefined
  }
}

async function readResponse(response: Response): Promise<unknown> {
  let text: string
  try {
    text = response.status === 204 ? '' : await response.text()
  } catch {
    throw connectionError()
  }
  if (response.ok) {
    if (response.status === 204) return undefined
    const decoded = parseJson(text)
    if (decoded !== null && typeof decoded === 'object') return decoded
    throw connectionError()
  }
  throw httpError(response.status, parseJson(text))
}

export function createApiClient(options: ApiClientOptions): ApiClient {
  const baseUrl = options.baseUrl ?? API_BASE
  const fetcher = options.fetch ?? ((input, init) => globalThis.fetch(input, init))
  const reporter = options.reporter

  // One body for every overload: the value is the reader's when the call named one, else the raw `unknown`.
  async function send<T>(request: RequestDescription): Promise<T> {
    try {
      const prepared = buildRequest(baseUrl, request)
      const response = await transmit(fetcher, prepared)
      const answer = await readResponse(response)
      return (request.read ? readAnswer(request.read, answer, request.unreadable) : answer) as T
    } catch (thrown) {
      const error = normaliseFailure(thrown)
      if (raisesAuthExpired(error, request.path, request)) options.onAuthExpired?.()
      if (!request.ignoreToast) reporter.report(error)
      throw error
    }
  }

  return {
    send,
    get: <T>(path: string, opts?: RequestOptions) => send<T>({ ...opts, method: 'GET', path }),
    delete: <T>(path: string, opts?: RequestOptions) => send<T>({ ...opts, method: 'DELETE', path }),
    post: <T>(path: string, body?: unknown, opts?: RequestOptions) => send<T>({ ...opts, method: 'POST', path, body }),
    put: <T>(path: string, body?: unknown, opts?: RequestOptions) => send<T>({ ...opts, method: 'PUT', path, body }),
    patch: <T>(path: string, body?: unknown, opts?: RequestOptions) =>
      send<T>({ ...opts, method: 'PATCH', path, body }),
    reportFailure: (error) => reporter.report(error),
    async runReportingFailures(action) {
      try {
        return await action()
      } catch (error) {
        reporter.report(error)
        return undefined
      }
    },
  }
}
