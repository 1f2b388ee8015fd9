// The shared service API client of the client application and its helpers.
import { toast } from 'vue-sonner'
import { AUTH_EXPIRED_EVENT, createApiClient, type ReadingOptions, type RequestOptions } from './client'
import { createFailureReporter } from './reporting'
import { createEncryptor } from './jwe'

export * from './errors'
export * from './query'
export * from './reporting'
export * from './client'
export * from './read'
export { createEncryptor, validateKeySet, JWE_MESSAGES } from './jwe'
export type { Encryptor, JweKey } from './jwe'

const reporter = createFailureReporter({ show: (text, id) => toast.error(text, id ? { id } : undefined) })

const client = createApiClient({
  reporter,
  onAuthExpired: () => window.dispatchEvent(new Event(AUTH_EXPIRED_EVENT)),
})

const encryptor = createEncryptor({ client })

function encryptedPost<T>(path: string, body: unknown, options: ReadingOptions<T>): Promise<T>
function encryptedPost(path: string, body: unknown, options?: RequestOptions): Promise<unknown>
/** POST with the body sent as a JWE made with the service's current key. */
function encryptedPost(path: string, body: unknown, options?: RequestOptions) {
  return encryptor.send('POST', path, body, options)
}

function encryptedPatch<T>(path: string, body: unknown, options: ReadingOptions<T>): Promise<T>
function encryptedPatch(path: string, body: unknown, options?: RequestOptions): Promise<unknown>
/** PATCH with the body sent as a JWE made with the service's current key. */
function encryptedPatch(path: string, body: unknown, options?: RequestOptions) {
  return encryptor.send('PATCH', path, body, options)
}

export const api = { ...client, encryptedPost, encryptedPatch }

export const reportFailure = (error: unknown) => client.reportFailure(error)
export const runReportingFailures = <T>(action: () => Promise<T>) => client.runReportingFailures(action)
