// The shared service API client of the client application and its helpers.
import { toast } from 'vue-sonner'
import { AUTH_EXPIRED_EVENT, createApiClient, type RequestOptions } from './client'
import { createFailureReporter } from './reporting'
import { createEncryptor } from './jwe'

export * from './errors'
export * from './query'
export * from './reporting'
export * from './client'
export { createEncryptor, validateKeySet, JWE_MESSAGES } from './jwe'
export type { Encryptor, JweKey } from './jwe'

const reporter = createFailureReporter({ show: (text, id) => toast.error(text, id ? { id } : undefined) })

const client = createApiClient({
  reporter,
  onAuthExpired: () => window.dispatchEvent(new Event(AUTH_EXPIRED_EVENT)),
})

const encryptor = createEncryptor({ client })

export const api = {
  ...client,
  /** POST with the body sent as a JWE made with the service's current key. */
  encryptedPost: <T = unknown>(path: string, body: unknown, options?: RequestOptions) =>
    encryptor.send<T>('POST', path, body, options),
  /** PATCH with the body sent as a JWE made with the service's current key. */
  encryptedPatch: <T = unknown>(path: string, body: unknown, options?: RequestOptions) =>
    encryptor.send<T>('PATCH', path, body, options),
}

export const reportFailure = (error: unknown) => client.reportFailure(error)
export const runReportingFailures = <T>(action: () => Promise<T>) => client.runReportingFailures(action)
