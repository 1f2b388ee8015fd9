// Request numbering: every request takes the next number, and only the answer to the latest one is used. Cancelling
// or disposing simply moves the number on, so an answer still in flight is ignored when it arrives.

export interface RequestCounter {
  /** Starts a request and returns its number. */
  next(): number
  /** Whether the request with this number is still the one whose answer counts. */
  isLatest(ticket: number): boolean
  /** Makes any request in flight stale. */
  cancel(): void
  /** Makes every current and future answer stale (the owner is gone). */
  dispose(): void
}

export function createRequestCounter(): RequestCounter {
  let latest = 0
  let disposed = false
  return {
    next: () => ++latest,
    isLatest: (ticket) => !disposed && ticket === latest,
    cancel: () => {
      latest++
    },
    dispose: () => {
      disposed = true
    },
  }
}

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
