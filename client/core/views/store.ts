// The saved-view list of the signed-in user. Every change computes the complete new list from the latest stored
// one, sends it with PUT and adopts the list the service returns; changes run one after another.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef, toValue, type MaybeRefOrGetter } from 'vue'
import { useIdentityStore } from '@/core/session'
import { fetchAccountViews, storeAccountViews } from './api'
import { newViewId } from './ids'
import { addView, moveWithinTab, removeView, updateView, viewsOfTab, type NewView } from './viewList'
import type { SavedView } from './types'

export const useAccountViewsStore = defineStore('account-views', () => {
  const views = shallowRef<SavedView[]>([])
  const loaded = ref(false)
  let queue: Promise<unknown> = Promise.resolve()

  // Another user or workspace must never see this one's views, not even until the next load.
  useIdentityStore().onSeatChange(() => {
    views.value = []
    loaded.value = false
  })

  function enqueue<T>(job: () => Promise<T>): Promise<T> {
    const run = queue.then(job, job)
    queue = run.catch(() => undefined)
    return run
  }

  /** A failure is shown by the API client and leaves the previous list in place. */
  function load(): Promise<void> {
    return enqueue(async () => {
      views.value = await fetchAccountViews()
      loaded.value = true
    })
  }

  function replaceWith<T>(change: (list: SavedView[]) => { list: SavedView[]; result: T }): Promise<T> {
    return enqueue(async () => {
      const { list, result } = change(views.value)
      views.value = await storeAccountViews(list)
      return result
    })
  }

  return {
    views,
    loaded,
    load,
    add: (tab: string, entry: NewView) =>
      replaceWith((list) => {
        const { list: next, id } = addView(list, tab, entry, () => newViewId())
        return { list: next, result: id }
      }),
    update: (id: string, changes: Partial<Pick<SavedView, 'name' | 'filters' | 'columns'>>) =>
      replaceWith((list) => ({ list: updateView(list, id, changes), result: undefined })),
    remove: (id: string) => replaceWith((list) => ({ list: removeView(list, id), result: undefined })),
    move: (tab: string, from: number, to: number) =>
      replaceWith((list) => ({ list: moveWithinTab(list, tab, from, to), result: undefined })),
  }
})

/** The store's operations for one tab of the account list. */
export function useAccountViews(tab: MaybeRefOrGetter<string>) {
  const store = useAccountViewsStore()
  return {
    views: computed(() => viewsOfTab(store.views, toValue(tab))),
    loaded: computed(() => store.loaded),
    load: () => store.load(),
    add: (entry: NewView) => store.add(toValue(tab), entry),
    update: store.update,
    remove: store.remove,
    move: (from: number, to: number) => store.move(toValue(tab), from, to),
  }
}
