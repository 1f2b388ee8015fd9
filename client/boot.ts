// Evaluated before the rest of the first bundle (main.ts imports it first): starts GET /auth/me and the sign-in
// page's chunk at once, instead of one after the other behind the application's set-up. Nothing here waits.
import { fetchIdentityQuietly } from './core/session/api'
import type { Identity } from './core/session/identity'

export const earlyIdentity: Promise<Identity> = fetchIdentityQuietly()
// Whoever takes the answer handles a failure; until then it is not an unhandled rejection.
earlyIdentity.catch(() => undefined)

// Most starts end on the sign-in page; its chunk is the one the router asks for (same module, loaded once).
void import('./sign-in/LoginView.vue').catch(() => undefined)
