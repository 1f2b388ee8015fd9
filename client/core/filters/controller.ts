// The filter controller: turns a reactive list of filter schemas into filter state, loaded option lists and a
// debounced search. Pages describe filters; the bar, chips, editors and sheet only talk to this object.
import {
  getCurrentScope,
  isReactive,
  onScopeDispose,
  reactive,
  shallowRef,
  toValue,
  watch,
  type MaybeRefOrGetter,
  type ShallowRef,
} from 'vue'
import { reportFailure } from '@/core/api'
import { displayText, fieldsOf, filterLabel, hasAnyValue } from './display'
import { deepCopy, deepMerge, getPath, isEmptyValue, replaceContents, setPath, type FilterState } from './paths'
import type { FilterItem, FilterOption, FilterSchema } from './types'
import { createTimer } from '@/core/remote/timer'

export interface FilterControllerOptions {
  /** Default values, deep-merged into the state at creation; `clearAll` and `apply` return to them. */
  initValues?: FilterState
  /** An existing (reactive) state object to use instead of a new one. */
  state?: FilterState
  onSearch?: (values: FilterState) => void
  onChange?: (item: FilterItem, values: FilterState) => void
  onClear?: () => void
  /** Delay of the trailing search, 300 ms unless a test says otherwise. */
  debounceMs?: number
}

export interface FilterController {
  readonly items: ShallowRef<FilterItem[]>
  readonly state: FilterState
  change(item: FilterItem): void
  clearItem(item: FilterItem): void
  clearAll(): void
  apply(values: Record<string, unknown>): void
  /** Starts (or restarts) the debounced search. */
  search(): void
  /** Runs a pending search now. */
  flush(): void
  hasValue(item: FilterItem): boolean
  dirty(): boolean
  blockedBy(item: FilterItem): string | undefined
  values(): FilterState
  display(item: FilterItem): string
  /** Loads the options of the given items (all when none given) again, e.g. after the page edited them. */
  reloadOptions(items?: FilterItem[]): void
}

function sameValue(current: unknown, initial: unknown): boolean {
  if (isEmptyValue(current) && isEmptyValue(initial)) return true
  return JSON.stringify(current) === JSON.stringify(initial)
}

function isPromise<T>(value: unknown): value is Promise<T> {
  return typeof (value as Promise<T> | undefined)?.then === 'function'
}

// The name is the one every page imports; it is kept as it has always been spelt.
export function filterSchames(
  schemas: MaybeRefOrGetter<FilterSchema[]>,
  options: FilterControllerOptions = {},
): FilterController {
  const initValues = deepCopy(options.initValues ?? {})
  const given = options.state
  const state: FilterState = given ? (isReactive(given) ? given : reactive(given)) : reactive({})
  deepMerge(state, initValues)
  const delay = options.debounceMs ?? 300

  const cache = new Map<string, FilterItem>()
  const loads = new Map<string, number>()
  const items = shallowRef<FilterItem[]>([])

  function loadOptions(item: FilterItem): void {
    const schema = item.schema
    if (schema.type !== 'select' && schema.type !== 'radio') return
    const source = schema.options
    const ticket = (loads.get(item.key) ?? 0) + 1
    loads.set(item.key, ticket)
    const settle = (list: FilterOption[]) => {
      if (loads.get(item.key) !== ticket) return
      const current = item.schema as typeof schema
      item.options = current.after ? current.after(list) : list
      item.loading = false
    }
    const fail = (error: unknown) => {
      if (loads.get(item.key) !== ticket) return
      item.options = []
      item.loading = false
      reportFailure(error)
    }
    try {
      const result = typeof source === 'function' ? source() : source
      if (isPromise<FilterOption[]>(result)) {
        item.loading = true
        result.then(settle, fail)
      } else settle(result)
    } catch (error) {
      fail(error)
    }
  }

  function rebuild(list: FilterSchema[]): void {
    const next: FilterItem[] = []
    const present = new Set<string>()
    for (const schema of list) {
      const fields = fieldsOf(schema)
      const key = fields.join(',')
      present.add(key)
      let item = cache.get(key)
      if (item) {
        const previous = item.schema
        item.schema = schema
        item.label = filterLabel(schema)
        // A list given directly is taken as it is on every render; functions load once per item.
        if (
          (schema.type === 'select' || schema.type === 'radio') &&
          Array.isArray(schema.options) &&
          previous !== schema
        )
          loadOptions(item)
      } else {
        item = reactive({ key, fields, label: filterLabel(schema), options: [], loading: false, schema }) as FilterItem
        cache.set(key, item)
        loadOptions(item)
      }
      next.push(item)
    }
    // An item whose schema went away is forgotten, so its options load afresh when it comes back.
    for (const key of [...cache.keys()]) if (!present.has(key)) cache.delete(key)
    items.value = next
  }

  watch(() => toValue(schemas), rebuild, { immediate: true })

  const runSearch = () => options.onSearch?.(values())
  const debounce = createTimer(runSearch)
  const search = (): void => debounce.restart(delay)
  function flush(): void {
    if (!debounce.running) return
    debounce.stop()
    runSearch()
  }
  if (getCurrentScope()) onScopeDispose(debounce.stop)

  function values(): FilterState {
    const copy = deepCopy(state)
    for (const item of items.value)
      for (const field of item.fields) if (isEmptyValue(getPath(copy, field))) setPath(copy, field, undefined)
    return copy
  }

  function clearDependants(fields: string[], seen: Set<string>): void {
    for (const other of items.value) {
      const parent = other.schema.dependsOn
      if (!parent || !fields.includes(parent) || seen.has(other.key)) continue
      seen.add(other.key)
      for (const field of other.fields) setPath(state, field, undefined)
      clearDependants(other.fields, seen)
    }
  }

  function change(item: FilterItem): void {
    clearDependants(item.fields, new Set([item.key]))
    options.onChange?.(item, values())
    search()
  }

  function clearItem(item: FilterItem): void {
    for (const field of item.fields) setPath(state, field, undefined)
    change(item)
  }

  function clearAll(): void {
    replaceContents(state, initValues)
    options.onClear?.()
    search()
  }

  function apply(given: Record<string, unknown>): void {
    replaceContents(state, initValues)
    for (const [path, value] of Object.entries(given)) setPath(state, path, deepCopy(value))
    search()
  }

  function hasValue(item: FilterItem): boolean {
    return hasAnyValue(item, state)
  }

  function dirty(): boolean {
    return items.value.some((item) =>
      item.fields.some((field) => !sameValue(getPath(state, field), getPath(initValues, field))),
    )
  }

  function blockedBy(item: FilterItem): string | undefined {
    const parent = item.schema.dependsOn
    if (!parent || !isEmptyValue(getPath(state, parent))) return undefined
    const owner = items.value.find((other) => other.fields.includes(parent))
    return owner ? owner.label : parent.split('.')[0]
  }

  return {
    items,
    state,
    change,
    clearItem,
    clearAll,
    apply,
    search,
    flush,
    hasValue,
    dirty,
    blockedBy,
    values,
    display: (item) => displayText(item, state),
    reloadOptions: (list) => (list ?? items.value).forEach(loadOptions),
  }
}
