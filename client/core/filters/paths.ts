// Dotted paths into a filter state object ("gameId", "attribute.level") and the one meaning of "empty".

export type FilterState = Record<string, unknown>

/** Absent, null, the empty string or an empty list. */
export function isEmptyValue(value: unknown): boolean {
  return value === undefined || value === null || value === '' || (Array.isArray(value) && value.length === 0)
}

function segments(path: string): string[] {
  return path.split('.').filter((part) => part !== '')
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

export function getPath(source: unknown, path: string): unknown {
  let node: unknown = source
  for (const part of segments(path)) {
    if (!isRecord(node)) return undefined
    node = node[part]
  }
  return node
}

/** Writes a value, creating the objects on the way. `undefined` removes the leaf instead. */
export function setPath(target: FilterState, path: string, value: unknown): void {
  const parts = segments(path)
  const leaf = parts.pop()
  if (leaf === undefined) return
  let node: Record<string, unknown> = target
  for (const part of parts) {
    const next = node[part]
    if (!isRecord(next)) {
      if (value === undefined) return
      node[part] = {}
    }
    node = node[part] as Record<string, unknown>
  }
  if (value === undefined) delete node[leaf]
  else node[leaf] = value
}

export function deepCopy<T>(value: T): T {
  if (Array.isArray(value)) return value.map((entry: unknown) => deepCopy(entry)) as T
  if (isRecord(value)) {
    const copy: Record<string, unknown> = {}
    for (const [key, entry] of Object.entries(value)) copy[key] = deepCopy(entry)
    return copy as T
  }
  return value
}

/** Copies `source` into `target`, merging nested objects instead of replacing them. */
export function deepMerge(target: FilterState, source: FilterState): FilterState {
  for (const [key, value] of Object.entries(source)) {
    const current = target[key]
    if (isRecord(value) && isRecord(current)) deepMerge(current, value)
    else target[key] = deepCopy(value)
  }
  return target
}

/** Makes `target` hold exactly a copy of `source` while keeping the object itself (it may be reactive). */
export function replaceContents(target: FilterState, source: FilterState): void {
  for (const key of Object.keys(target)) delete target[key]
  for (const [key, value] of Object.entries(source)) target[key] = deepCopy(value)
}
