// Whether the sign-in backdrop may move: only while its page is visible, its window has the focus and the user has
// not asked for reduced motion. Anything that plays runs only while this says so, so an idle window costs nothing.
import { onScopeDispose, ref, readonly, type Ref } from 'vue'

export interface MotionGateOptions {
  /** Defaults to the page's own window; tests pass a stand-in. */
  window?: Pick<Window, 'addEventListener' | 'removeEventListener' | 'matchMedia'>
  document?: Pick<Document, 'addEventListener' | 'removeEventListener' | 'hasFocus' | 'visibilityState'>
}

export interface MotionGate {
  allowed: Readonly<Ref<boolean>>
  stop(): void
}

export const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)'

export function createMotionGate(options: MotionGateOptions = {}): MotionGate {
  const win = options.window ?? window
  const doc = options.document ?? document
  const reduced = typeof win.matchMedia === 'function' ? win.matchMedia(REDUCED_MOTION_QUERY) : null
  const allowed = ref(false)
  const update = () => {
    allowed.value = !reduced?.matches && doc.visibilityState === 'visible' && doc.hasFocus()
  }
  update()
  win.addEventListener('focus', update)
  win.addEventListener('blur', update)
  doc.addEventListener('visibilitychange', update)
  reduced?.addEventListener?.('change', update)
  const stop = () => {
    win.removeEventListener('focus', update)
    win.removeEventListener('blur', update)
    doc.removeEventListener('visibilitychange', update)
    reduced?.removeEventListener?.('change', update)
  }
  return { allowed: readonly(allowed), stop }
}

/** The gate for a component: it stops listening when the component goes. */
export function useMotionGate(options: MotionGateOptions = {}): Readonly<Ref<boolean>> {
  const gate = createMotionGate(options)
  onScopeDispose(gate.stop)
  return gate.allowed
}
