import { describe, expect, it, vi } from 'vitest'
import { keepClientFiles, SERVICE_WORKER_URL } from './offlineShell'

const navigatorWith = (register: (url: string, options?: RegistrationOptions) => Promise<unknown>) =>
  ({ serviceWorker: { register } }) as unknown as Pick<Navigator, 'serviceWorker'>

describe('keeping the client files in a browser', () => {
  it('registers the worker for the whole origin in a secure production page', async () => {
    const register = vi.fn(async () => ({}))
    await expect(keepClientFiles({ navigator: navigatorWith(register), secure: true, production: true })).resolves.toBe(
      true,
    )
    expect(register).toHaveBeenCalledWith(SERVICE_WORKER_URL, { scope: '/' })
  })

  it.each([
    ['the development server', { secure: true, production: false }],
    ['an insecure page', { secure: false, production: true }],
  ])('registers nothing on %s', async (_, options) => {
    const register = vi.fn(async () => ({}))
    await expect(keepClientFiles({ navigator: navigatorWith(register), ...options })).resolves.toBe(false)
    expect(register).not.toHaveBeenCalled()
  })

  it('a browser without service workers, or a refused registration, changes nothing', async () => {
    const bare = {} as Pick<Navigator, 'serviceWorker'>
    await expect(keepClientFiles({ navigator: bare, secure: true, production: true })).resolves.toBe(false)
    const refused = navigatorWith(() => Promise.reject(new Error('denied')))
    await expect(keepClientFiles({ navigator: refused, secure: true, production: true })).resolves.toBe(false)
  })
})
