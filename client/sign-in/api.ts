// Calls of the sign-in screens. Every body that carries a password travels encrypted.
import { api } from '@/core/api'

export type SignInClient = 'desktop' | 'web'

export interface SignInRequest {
  password: string
  rememberAccount: boolean
  username: string
  client: SignInClient
}

export interface RegistrationRequest {
  companyName: string
  contactName: string
  password: string
  phone: string
  username: string
}

export interface CredentialChangeRequest {
  password: string
  username: string
}

/** GET /auth/status: the probe of the sign-in page; only reaching the service matters, not what it says. */
export async function probeService(): Promise<void> {
  await api.get('/auth/status', { suppressAuthExpired: true })
}

/** GET /auth/status for the sign-in page's re-checks while it already shows that the service is away. */
export async function probeServiceQuietly(): Promise<void> {
  await api.get('/auth/status', { suppressAuthExpired: true, ignoreToast: true })
}

export function signIn(request: SignInRequest): Promise<unknown> {
  return api.encryptedPost('/auth/login', request)
}

export function registerCompany(request: RegistrationRequest): Promise<unknown> {
  return api.encryptedPost('/public/register', request)
}

export function changeInitialCredentials(request: CredentialChangeRequest): Promise<unknown> {
  return api.encryptedPost('/auth/change-initial-credentials', request)
}
