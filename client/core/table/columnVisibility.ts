// Which columns of a table the user has hidden, kept per user in local storage and written on every toggle.
import { computed, ref, toValue, watch, type ComputedRef, type MaybeRefOrGetter, type Ref } from 'vue'
import type { VisibilityState } from './types'

/** Columns that are always shown and never offered in the settings. */
export const UNHIDEABLE_COLUMNS: readonly string[] = ['number', 'actions']

export interface ColumnOption {
  key: string
  label: string
}

export interface VisibilityOwner {
  actorId?: string
  username: string
}

export function hiddenColumnsKey(prefix: string, owner: VisibilityOwner): string {
  return `${prefix}-hidden-columns:${owner.actorId || owner.username}`
}

/** The stored list of hidden keys; anything unreadable counts as none hidden. */
export function readHiddenColumns(storage: Pick<Storage, 'getItem'>, key: string): string[] {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(key) ?? '[]')
    return Array.isArray(parsed) ? parsed.filter((entry): entry is string => typeof entry === 'string') : []
  } catch {
    return []
  }
}

export interface ColumnVisibilityOptions {
  owner: MaybeRefOrGetter<VisibilityOwner>
  storage?: Pick<Storage, 'getItem' | 'setItem'>
}

export interface ColumnVisibility {
  options: ComputedRef<ColumnOption[]>
  visibleKeys: ComputedRef<string[]>
  hidden: Ref<string[]>
  toggle(key: string, visible: boolean): void
  /** Replaces the visible columns as a whole, e.g. when a saved view is applied. */
  showOnly(keys: readonly string[]): void
  visibility: ComputedRef<VisibilityState>
}

export function useColumnVisibility(
  prefix: string,
  columns: MaybeRefOrGetter<readonly { key: string; title?: string; label?: string }[]>,
  settings: ColumnVisibilityOptions,
): ColumnVisibility {
  const storage = settings.storage ?? globalThis.localStorage
  const key = computed(() => hiddenColumnsKey(prefix, toValue(settings.owner)))
  const hidden = ref<string[]>([])
  watch(key, (current) => (hidden.value = readHiddenColumns(storage, current)), { immediate: true })

  const hideable = (columnKey: string) => !UNHIDEABLE_COLUMNS.includes(columnKey)

  function store(next: string[]) {
    hidden.value = next
    try {
      storage.setItem(key.value, JSON.stringify(next))
    } catch {
      // Storage full or refused: the choice still holds for this page.
    }
  }

  const options = computed(() =>
    toValue(columns)
      .filter((column) => hideable(column.key))
      .map((column) => ({ key: column.key, label: column.label ?? column.title ?? column.key })),
  )
  const visibleKeys = computed(() =>
    toValue(columns)
      .map((column) => column.key)
      .filter((columnKey) => !hideable(columnKey) || !hidden.value.includes(columnKey)),
  )
  const visibility = computed<VisibilityState>(() =>
    Object.fromEntries(hidden.value.filter(hideable).map((columnKey) => [columnKey, false])),
  )

  return {
    options,
    visibleKeys,
    hidden,
    visibility,
    toggle(columnKey, visible) {
      if (!hideable(columnKey)) return
      const rest = hidden.value.filter((entry) => entry !== columnKey)
      store(visible ? rest : [...rest, columnKey])
    },
    showOnly(keys) {
      store(
        toValue(columns)
          .map((column) => column.key)
          .filter((columnKey) => hideable(columnKey) && !keys.includes(columnKey)),
      )
    },
  }
}
