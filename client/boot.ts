// Evaluated before the rest of the first bundle (main.ts imports it first): starts GET /auth/me at once instead
// of behind the application's set-up. Nothing here waits for the answer.
import { fetchIdentityQuietly } from './core/session/api'
import type { Identity } from './core/session/identity'

export const earlyIdentity: Promise<Identity> = fetchIdentityQuietly()
// Whoever takes the answer handles a failure; until then it is not an unhandled rejection.
earlyIdentity.catch(() => undefined)
