// State shared by the parts of one workspace layout: the sidebar, the open dialogs and sheets, and the bell's
// figures. The layout resets it when it closes.
import { defineStore } from 'pinia'
import { ref } from 'vue'

export const SIDEBAR_STORAGE_KEY = '__sidebar_collapsed_state'

export interface SidebarState {
  leading: boolean
  trailing: boolean
}

export function readSidebarState(
  storage: Pick<Storage, 'getItem'> | undefined = globalThis.localStorage,
): SidebarState {
  try {
    const raw = JSON.parse(storage?.getItem(SIDEBAR_STORAGE_KEY) ?? 'null') as Partial<SidebarState> | null
    return { leading: raw?.leading === true, trailing: raw?.trailing === true }
  } catch {
    return { leading: false, trailing: false }
  }
}

export function writeSidebarState(
  state: SidebarState,
  storage: Pick<Storage, 'setItem'> | undefined = globalThis.localStorage,
) {
  try {
    storage?.setItem(SIDEBAR_STORAGE_KEY, JSON.stringify(state))
  } catch {
    // storage full or blocked: the state lasts for this page only
  }
}

export const useLayoutStore = defineStore('workspace-layout', () => {
  const sidebar = ref<SidebarState>(readSidebarState())
  const searchOpen = ref(false)
  const shortcutsOpen = ref(false)
  const inboxOpen = ref(false)
  /** The notice the inbox opens at (from the bell or from `reportNotice`). */
  const inboxTarget = ref<string | null>(null)
  /** Raised whenever the inbox was opened, so it resets even when it was open already. */
  const inboxOpenings = ref(0)
  /** Raised to make the bell read its figures again. */
  const bellReloads = ref(0)

  function toggleSidebar() {
    sidebar.value = { ...sidebar.value, leading: !sidebar.value.leading }
    writeSidebarState(sidebar.value)
  }

  function openInbox(noticeId: string | null = null) {
    inboxTarget.value = noticeId
    inboxOpenings.value += 1
    inboxOpen.value = true
  }

  function reset() {
    searchOpen.value = false
    shortcutsOpen.value = false
    inboxOpen.value = false
    inboxTarget.value = null
  }

  return {
    sidebar,
    searchOpen,
    shortcutsOpen,
    inboxOpen,
    inboxTarget,
    inboxOpenings,
    bellReloads,
    toggleSidebar,
    openInbox,
    reloadBell: () => void (bellReloads.value += 1),
    reset,
  }
})
