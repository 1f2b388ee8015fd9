// Calls of the sign-in screens. Every body that carries a password travels encrypted.
import { api } from '@/core/api'

/** What the service says about itself before anyone signs in; only reaching it matters. */
export type ServiceStatus = Record<string, unknown>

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

/** GET /auth/status: the probe of the sign-in page. A failure is toasted like any other. */
export function fetchServiceStatus(): Promise<ServiceStatus> {
  return api.get<ServiceStatus>('/auth/status', { suppressAuthExpired: true })
}

/** GET /auth/status for the sign-in page's re-checks while it already shows that the service is away. */
export function fetchServiceStatusQuietly(): Promise<ServiceStatus> {
  return api.get<ServiceStatus>('/auth/status', { suppressAuthExpired: true, ignoreToast: true })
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
