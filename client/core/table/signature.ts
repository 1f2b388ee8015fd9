// The table's test for "the params changed": deep equality of plain values, whatever the order of their keys.

/** A text that is equal for deeply equal plain values, whatever the order of their keys. */
export function stableSignature(value: unknown): string {
  return JSON.stringify(value, (_key, entry: unknown) => {
    if (entry && typeof entry === 'object' && !Array.isArray(entry)) {
      const sorted: Record<string, unknown> = {}
      for (const key of Object.keys(entry).sort()) sorted[key] = (entry as Record<string, unknown>)[key]
      return sorted
    }
    return entry
  })
}
