// Workspace switching and signing out, shared by the header's switch button and the user menu's identity item.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import type { Router } from 'vue-router'
import { reportFailure } from '../api'
import { confirm } from '../dialogs/confirm'
import { usePendingOperations } from '../dialogs/pending'
import { useRemote } from '../remote/useRemote'
import { enterWorkspace, fetchWorkspaces, logout, type WorkspaceEntry } from './api'
import { useIdentityStore } from './identityStore'
import { workspaceKind } from './identity'
import { useStartupController } from './startup'

export type SwitchTarget = { kind: 'platform'; entry: WorkspaceEntry } | { kind: 'tenant'; entry: WorkspaceEntry }

export const SWITCH_TEXTS = {
  tenant: { title: '进入租户工作台？', confirmText: '进入租户' },
  platform: { title: '返回平台后台？', confirmText: '返回平台' },
  description: '切换将关闭当前页面，未保存的修改将丢失',
  cancelText: '取消',
} as const

export interface WorkspaceNavigation {
  router: Router
  /** The home path of the identity now held (route services). */
  homePath: () => string
}

let navigation: WorkspaceNavigation | undefined

/** Tells switching and sign-out where to go afterwards (set once when the application starts). */
export function provideWorkspaceNavigation(value: WorkspaceNavigation) {
  navigation = value
}

function nav(): WorkspaceNavigation {
  if (!navigation) throw new Error('workspace navigation is not set up')
  return navigation
}

export const useWorkspaceSwitch = defineStore('workspace-switch', () => {
  const identityStore = useIdentityStore()
  const pending = usePendingOperations()

  // The switch targets of the seat held, read quietly (the menus show a failure themselves).
  const targets = useRemote(() => fetchWorkspaces({ quiet: true }), {
    initial: [] as WorkspaceEntry[],
    enabled: () => !!identityStore.identity.canSwitchWorkspace,
  })
  const entries = targets.data
  const loading = targets.loading
  const failed = computed(() => targets.error.value !== null)
  const switching = ref(false)
  const signingOut = ref(false)

  const platformEntry = computed(() => entries.value.find((entry) => entry.workspace === 'platform'))
  const tenants = computed(() => {
    const current = identityStore.identity
    return entries.value.filter(
      (entry) =>
        entry.workspace === 'tenant' && !(workspaceKind(current) === 'tenant' && entry.tenantId === current.tenantId),
    )
  })
  const blocked = computed(() => switching.value || pending.busy)

  async function switchTo(target: WorkspaceEntry): Promise<boolean> {
    if (blocked.value) return false
    const texts = target.workspace === 'platform' ? SWITCH_TEXTS.platform : SWITCH_TEXTS.tenant
    const confirmed = await confirm({
      title: texts.title,
      description: SWITCH_TEXTS.description,
      confirmText: texts.confirmText,
      cancelText: SWITCH_TEXTS.cancelText,
      tone: 'info',
    })
    if (!confirmed || blocked.value) return false
    switching.value = true
    const startup = useStartupController()
    try {
      await enterWorkspace(target.workspace === 'platform' ? '' : (target.tenantId ?? ''))
      await startup.initialize({ force: true })
      await nav().router.replace(nav().homePath())
      return true
    } catch (error) {
      reportFailure(error)
      identityStore.reset()
      startup.reset()
      await nav().router.replace({ path: '/login', query: { unavailable: '1' } })
      return false
    } finally {
      switching.value = false
    }
  }

  /** Signs out: a failure is reported and the user stays signed in. */
  async function signOut(): Promise<boolean> {
    if (signingOut.value) return false
    signingOut.value = true
    try {
      await logout()
    } catch {
      // the API client has shown the failure
      signingOut.value = false
      return false
    }
    try {
      identityStore.reset()
      useStartupController().reset()
      await nav().router.replace('/login')
      return true
    } finally {
      signingOut.value = false
    }
  }

  return {
    entries,
    loading,
    failed,
    switching,
    signingOut,
    blocked,
    platformEntry,
    tenants,
    /** Reads the switch targets again (a retry). */
    loadTargets: targets.reload,
    switchTo,
    signOut,
  }
})
