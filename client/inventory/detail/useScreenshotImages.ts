// The images of an account's screenshots as data URLs, fetched once per id. A failed fetch is tried again on the
// next `load` (the detail refreshes after every change); another account drops everything, answers in flight too.
import { reactive, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { fetchScreenshot } from './api'

export interface ScreenshotImages {
  /** The data URL of a loaded image; undefined while loading or after a failure. */
  url(id: string): string | undefined
  failed(id: string): boolean
  /** Fetches the ids not loaded yet (and those that failed before). */
  load(ids: readonly string[]): void
}

export function useScreenshotImages(
  accountId: MaybeRefOrGetter<string | null>,
  fetch: typeof fetchScreenshot = fetchScreenshot,
): ScreenshotImages {
  const urls = reactive(new Map<string, string>())
  const failures = reactive(new Set<string>())
  const inFlight = new Set<string>()
  let generation = 0

  watch(
    () => toValue(accountId),
    () => {
      generation++
      urls.clear()
      failures.clear()
      inFlight.clear()
    },
  )

  async function fetchOne(id: string) {
    const account = toValue(accountId)
    if (!account) return
    const mine = generation
    inFlight.add(id)
    failures.delete(id)
    try {
      const image = await fetch(account, id)
      if (mine !== generation) return
      urls.set(id, `data:${image.mimeType};base64,${image.data}`)
    } catch {
      if (mine === generation) failures.add(id)
    } finally {
      if (mine === generation) inFlight.delete(id)
    }
  }

  return {
    url: (id) => urls.get(id),
    failed: (id) => failures.has(id),
    load(ids) {
      for (const id of ids) if (!urls.has(id) && !inFlight.has(id)) void fetchOne(id)
    },
  }
}
