// The one error type of every service call, and the rules that turn any failure into it.

export const HTTP_ERROR = 'HTTP_ERROR'
export const CONNECTION_ERROR = 'CONNECTION_ERROR'
export const INVALID_RESPONSE = 'INVALID_RESPONSE'

export const CONNECTION_MESSAGE = '无法确认服务响应，请检查 API 服务与网络后重试'
export const HTTP_MESSAGE = '请求失败'

export class ApiError extends Error {
  override readonly name = 'ApiError'
  readonly status: number
  readonly code: string
  readonly requestId: string
  /** The request field the service blames, as a path such as "views[2].name"; empty when it names none. */
  readonly field: string

  constructor(status: number, code: string, message: string, requestId = '', field = '') {
    super(message)
    this.status = status
    this.code = code
    this.requestId = requestId
    this.field = field
  }
}

export function isApiError(error: unknown): error is ApiError {
  return error instanceof ApiError
}

export function connectionError(): ApiError {
  return new ApiError(0, CONNECTION_ERROR, CONNECTION_MESSAGE)
}

export function invalidResponse(message: string): ApiError {
  return new ApiError(0, INVALID_RESPONSE, message)
}

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined)

/** An HTTP error response: the body's text members win, anything else falls back to the generic values. */
export function httpError(status: number, body: unknown): ApiError {
  const record = body && typeof body === 'object' && !Array.isArray(body) ? (body as Record<string, unknown>) : {}
  const code = text(record.code)
  return new ApiError(
    status,
    code ?? HTTP_ERROR,
    text(record.message) ?? HTTP_MESSAGE,
    text(record.requestId) ?? '',
    text(record.field) ?? '',
  )
}

/** Anything thrown while sending becomes an ApiError; one that already is stays as it is. */
export function normaliseFailure(error: unknown): ApiError {
  return isApiError(error) ? error : connectionError()
}
