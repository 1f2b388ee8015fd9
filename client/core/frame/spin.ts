// A busy flag that, once raised, stays up for a minimum time, so a short load still shows one turn of the icon.
import { onScopeDispose, ref, toValue, watch, type MaybeRefOrGetter, type Ref } from 'vue'
import { createTimer } from '@/core/remote/timer'

export const MIN_SPIN_MS = 400

export function useMinimumSpin(busy: MaybeRefOrGetter<boolean>, minimum = MIN_SPIN_MS): Readonly<Ref<boolean>> {
  const spinning = ref(false)
  let startedAt = 0
  const settle = createTimer(() => (spinning.value = false))

  watch(
    () => toValue(busy),
    (now) => {
      if (now) {
        settle.stop()
        if (!spinning.value) startedAt = Date.now()
        spinning.value = true
        return
      }
      if (!spinning.value) return
      const left = minimum - (Date.now() - startedAt)
      if (left <= 0) spinning.value = false
      else settle.restart(left)
    },
    { immediate: true },
  )
  onScopeDispose(settle.stop)
  return spinning
}
