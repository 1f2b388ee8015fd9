// The onboarding steps bound to the application's router, start-up controller, route services and identity store.
import { useRouter } from 'vue-router'
import { useIdentityStore, useStartupController, useWorkspaceSwitch } from '@/core/session'
import { useRouteServices } from '@/core/router'
import type { SignInClient } from './api'
import {
  continueAfterCredentialChange,
  continueAfterSignIn,
  continueIntoWorkspace,
  continueToHome,
  type OnboardingServices,
} from './onboarding'

/** "desktop" inside the desktop host (its page marker is present), otherwise "web". */
export function signInClient(target: object = globalThis): SignInClient {
  return '__CX_HOST__' in target ? 'desktop' : 'web'
}

export function useOnboarding() {
  const router = useRouter()
  const identity = useIdentityStore()
  const startup = useStartupController()
  const routes = useRouteServices()

  const services: OnboardingServices = {
    replace: (target) => router.replace(target),
    initialize: (options) => startup.initialize(options),
    safeRedirect: (redirect) => routes.safeRedirect(redirect),
    homePath: () => routes.homePath(),
    resetIdentity: () => identity.reset(),
  }

  return {
    afterSignIn: (redirect: string | undefined) => continueAfterSignIn(services, redirect),
    afterCredentialChange: (redirect: string | undefined) => continueAfterCredentialChange(services, redirect),
    intoWorkspace: (redirect: string | undefined) => continueIntoWorkspace(services, redirect),
    toHome: () => continueToHome(services),
    /** Re-runs the whole start-up and opens the home path (the no-access page's re-check). */
    recheck: () => continueToHome(services),
    /** The shared sign-out: true once the session is gone and the sign-in page opens; failures are toasted. */
    signOut: () => useWorkspaceSwitch().signOut(),
  }
}
