// The one timer behind polling and debouncing: a wait that starts afresh each time it is restarted and runs its
// task once it ends. Pollers restart it when a read settles, so reads never overlap and a slow service is asked
// less often, not more; a debounce restarts it on every keystroke. Timers come in through options for fake ones.

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown
  clearTimeout(handle: unknown): void
}

export const browserTimers: Timers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
}

export interface RestartableTimer {
  /** Starts the wait afresh: `task` runs after `ms` unless the timer is stopped or restarted before. */
  restart(ms: number): void
  stop(): void
  /** Whether a wait is running. */
  readonly running: boolean
}

export function createTimer(task: () => void, timers: Timers = browserTimers): RestartableTimer {
  let handle: unknown
  let running = false
  const stop = () => {
    if (running) timers.clearTimeout(handle)
    running = false
  }
  return {
    restart(ms) {
      stop()
      running = true
      handle = timers.setTimeout(() => {
        running = false
        task()
      }, ms)
    },
    stop,
    get running() {
      return running
    },
  }
}
