// Where a user goes after signing in, registering, replacing the initial credentials or choosing a workspace.
// Each step asks the start-up controller for the identity first, because the identity decides the next screen.
import type { LocationQuery, LocationQueryValue, RouteLocationRaw } from 'vue-router'
import type { Identity, InitializeOptions } from '@/core/session'

export const CHANGE_CREDENTIALS_PATH = '/change-initial-credentials'
export const SELECT_WORKSPACE_PATH = '/select-workspace'

export interface OnboardingServices {
  replace(target: RouteLocationRaw): Promise<unknown>
  initialize(options?: InitializeOptions): Promise<Identity>
  safeRedirect(redirect: unknown): string
  homePath(): string
  resetIdentity(): void
}

/** The `redirect` of a query as one text (the first one when repeated), or undefined. */
export function redirectOf(query: LocationQuery): string | undefined {
  const value: LocationQueryValue | LocationQueryValue[] | undefined = query.redirect
  const first = Array.isArray(value) ? value[0] : value
  return typeof first === 'string' && first !== '' ? first : undefined
}

const withRedirect = (path: string, redirect: string | undefined): RouteLocationRaw =>
  redirect ? { path, query: { redirect } } : { path }

const choosesWorkspace = (identity: Identity) => !identity.isSuperAdmin && identity.hasWorkspaceChoice === true

/** Enters the workspace the session is in, with menus, and opens the safe redirect target. */
async function enterWithMenus(services: OnboardingServices, redirect: string | undefined) {
  await services.initialize({ loadMenus: true })
  await services.replace(services.safeRedirect(redirect))
}

/** After POST /auth/login succeeded. The initial credentials go first, even before a redirect. */
export async function continueAfterSignIn(services: OnboardingServices, redirect: string | undefined): Promise<void> {
  const identity = await services.initialize({ force: true, loadMenus: false })
  if (identity.mustChangeCredentials) {
    await services.replace(withRedirect(CHANGE_CREDENTIALS_PATH, redirect))
    return
  }
  if (choosesWorkspace(identity)) {
    await services.replace(withRedirect(SELECT_WORKSPACE_PATH, redirect))
    return
  }
  await enterWithMenus(services, redirect)
}

/** After the initial credentials were replaced: the identity is read afresh. */
export async function continueAfterCredentialChange(
  services: OnboardingServices,
  redirect: string | undefined,
): Promise<void> {
  services.resetIdentity()
  const identity = await services.initialize({ force: true, loadMenus: false })
  if (choosesWorkspace(identity)) {
    await services.replace(withRedirect(SELECT_WORKSPACE_PATH, redirect))
    return
  }
  await enterWithMenus(services, redirect)
}

/** After POST /auth/tenant (or none, when the session is already in the only workspace). */
export async function continueIntoWorkspace(services: OnboardingServices, redirect: string | undefined): Promise<void> {
  await services.initialize({ force: true })
  await services.replace(services.safeRedirect(redirect))
}

/** After a registration and its sign-in: the new company's home page. */
export async function continueToHome(services: OnboardingServices): Promise<void> {
  await services.initialize({ force: true })
  await services.replace(services.homePath())
}
