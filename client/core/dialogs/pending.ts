// The pending-operation counter: raised by every dialog submission while it runs; the layout refuses navigation and
// the session refuses sign-out and workspace switches while it is above 0.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'

export const usePendingOperations = defineStore('pending-operations', () => {
  const count = ref(0)

  /** Raises the counter; the returned function lowers it again (only once, however often it is called). */
  function begin(): () => void {
    count.value += 1
    let ended = false
    return () => {
      if (ended) return
      ended = true
      count.value -= 1
    }
  }

  async function track<T>(work: Promise<T> | (() => Promise<T>)): Promise<T> {
    const end = begin()
    try {
      return await (typeof work === 'function' ? work() : work)
    } finally {
      end()
    }
  }

  return { count, busy: computed(() => count.value > 0), begin, track }
})
