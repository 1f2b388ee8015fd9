// The discard guard of an editor: closing with unsaved changes asks first; closing while a save runs never happens.
import { toValue, type MaybeRefOrGetter } from 'vue'
import { confirmDiscard } from './confirm'

export interface DiscardGuardOptions {
  dirty: MaybeRefOrGetter<boolean>
  saving?: MaybeRefOrGetter<boolean>
  /** Replaces the confirmation (tests, or an editor with its own question). */
  ask?: () => Promise<boolean>
}

export function useDiscardGuard(options: DiscardGuardOptions) {
  let asking: Promise<boolean> | null = null

  /** Resolves true when the editor may close now. */
  async function mayClose(): Promise<boolean> {
    if (toValue(options.saving)) return false
    if (!toValue(options.dirty)) return true
    asking ??= (options.ask ?? confirmDiscard)().finally(() => {
      asking = null
    })
    return asking
  }

  return { mayClose }
}
