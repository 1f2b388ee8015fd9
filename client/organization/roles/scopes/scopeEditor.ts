// The state shared by the scope editors (one tenant's scope, or the administrator's default for new tenants):
// the reduced catalogue, the selection and the saved selection, loading, saving. Every load is numbered and a
// closed editor, another tenant or another mode drops what was loaded.
import { computed, ref, shallowRef, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { useRemote } from '@/core/remote'
import { fetchAdminDefaults, fetchScopeCatalog, saveAdminDefaults, saveTenantScope } from '../api'
import { catalogKeys, matrixGroups, sameKeys, scopeCatalog, tenantDependencies, type CatalogModule } from '../matrix'

export type ScopeMode = 'tenant' | 'defaults'

export interface ScopeTenant {
  id: string
  name: string
  /** Absent: the whole catalogue; empty: nothing granted yet. */
  permissions?: string[]
}

interface Loaded {
  catalog: CatalogModule[]
  scope: string[] | undefined
}

export function useScopeEditor(options: {
  mode: MaybeRefOrGetter<ScopeMode>
  tenant: MaybeRefOrGetter<ScopeTenant | null | undefined>
  open: MaybeRefOrGetter<boolean>
}) {
  const mode = () => toValue(options.mode)
  const tenant = () => toValue(options.tenant)

  async function load(): Promise<Loaded> {
    if (mode() === 'defaults') {
      const answer = await fetchAdminDefaults()
      return { catalog: answer.catalog, scope: answer.permissions }
    }
    const answer = await fetchScopeCatalog()
    return { catalog: answer.catalog, scope: tenant()?.permissions }
  }

  const remote = useRemote<Loaded | null>(load, {
    initial: null,
    enabled: () => toValue(options.open),
    key: () => [mode(), tenant()?.id],
  })
  const catalog = computed(() => (remote.data.value ? scopeCatalog(remote.data.value.catalog) : []))
  const groups = computed(() => matrixGroups(catalog.value))
  const ready = computed(() => remote.data.value !== null)

  const selection = shallowRef<string[]>([])
  const savedSelection = shallowRef<string[]>([])
  watch(
    () => remote.data.value,
    (answer) => {
      if (!answer) {
        selection.value = []
        savedSelection.value = []
        return
      }
      const known = catalogKeys(catalog.value)
      const given = answer.scope ?? [...known]
      selection.value = given.filter((key) => known.has(key))
      savedSelection.value = selection.value
    },
    { immediate: true },
  )
  const dirty = computed(() => ready.value && !sameKeys(selection.value, savedSelection.value))

  function change(next: string[], checked: boolean) {
    selection.value = tenantDependencies(next, checked)
  }

  const saving = ref(false)
  /** Sends the whole selection; true once stored. A save before the editor is ready does nothing. */
  async function save(): Promise<boolean> {
    if (!ready.value || saving.value) return false
    saving.value = true
    try {
      const target = tenant()
      if (mode() === 'defaults') await saveAdminDefaults(selection.value)
      else if (target) await saveTenantScope(target.id, selection.value)
      savedSelection.value = selection.value
      return true
    } finally {
      saving.value = false
    }
  }

  return { remote, groups, ready, selection, dirty, saving, change, save }
}
