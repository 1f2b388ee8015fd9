// A stand-in for the service in unit tests: answers fetch calls from a table of "METHOD /path" handlers.
import { vi } from 'vitest'

export type Handler = (request: { url: URL; init: RequestInit; body: unknown }) => Response | Promise<Response>

export function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } })
}

export function failure(status: number, code: string, message: string): Response {
  return json({ code, message, requestId: 'test' }, status)
}

export interface FakeService {
  routes: Record<string, Handler>
  calls: string[]
  fetch: ReturnType<typeof vi.fn>
}

/** Installs a fetch that answers from `routes` (unknown calls are 404); returns the call log. */
export function fakeService(routes: Record<string, Handler> = {}): FakeService {
  const calls: string[] = []
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(String(input), 'http://workbench.test')
    const key = `${init.method ?? 'GET'} ${url.pathname.replace(/^\/api\/v1/, '')}`
    calls.push(key)
    const handler = service.routes[key]
    const body = typeof init.body === 'string' && init.body.startsWith('{') ? JSON.parse(init.body) : init.body
    return handler ? handler({ url, init, body }) : failure(404, 'NOT_FOUND', '接口不存在')
  })
  const service: FakeService = { routes, calls, fetch }
  vi.stubGlobal('fetch', fetch)
  return service
}
