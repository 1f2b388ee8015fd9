// Dialog submission: an editor's submit runs at most once at a time, and while it runs the dialog cannot close and
// the pending-operation counter blocks navigation.
import { readonly, ref, type Ref } from 'vue'
import { usePendingOperations } from './pending'

export interface DialogSubmission<A extends unknown[], R> {
  /** Runs the action unless a run is in progress (then resolves with undefined at once). Failures reach the caller. */
  submit(...args: A): Promise<R | undefined>
  readonly running: Readonly<Ref<boolean>>
  /** For a dialog's open-change handler: closing is refused while the submission runs. */
  allowClose(): boolean
}

export function useDialogSubmission<A extends unknown[], R>(
  action: (...args: A) => Promise<R> | R,
): DialogSubmission<A, R> {
  const pending = usePendingOperations()
  const running = ref(false)

  async function submit(...args: A): Promise<R | undefined> {
    if (running.value) return undefined
    running.value = true
    const end = pending.begin()
    try {
      return await action(...args)
    } finally {
      end()
      running.value = false
    }
  }

  return { submit, running: readonly(running), allowClose: () => !running.value }
}
