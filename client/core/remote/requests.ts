// Request numbering, the one guard against stale answers: every request takes the next number, and only the
// answer to the latest one is used. Cancelling or disposing moves the number on, so an answer still in flight is
// ignored when it arrives.

export interface RequestCounter {
  /** Starts a request and returns its number. */
  next(): number
  /** The number of the latest request, for work that belongs to it without starting one of its own. */
  current(): number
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
    current: () => latest,
    isLatest: (ticket) => !disposed && ticket === latest,
    cancel: () => {
      latest++
    },
    dispose: () => {
      disposed = true
    },
  }
}
