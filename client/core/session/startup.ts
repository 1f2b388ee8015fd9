// The start-up controller: establishes the session (identity, then menus) before any workspace page shows.
// Overlapping start-ups are numbered; only the newest may change state, older ones hand back its result.
import { reactive, readonly } from 'vue'
import { createRequestCounter } from '../remote/requests'
import type { Identity } from './identity'

export type StartupPhase = 'idle' | 'loading' | 'identity-ready' | 'ready' | 'error'

export interface StartupState {
  phase: StartupPhase
  identity: Identity | null
  error: unknown
  /** 0 nothing, 1 identity received, 2 identity applied, 3 menus built, 4 routes registered. */
  progress: number
  menuLoading: boolean
}

export interface StartupOperations {
  readIdentity(): Promise<Identity>
  applyIdentity(identity: Identity): void
  /** Builds the menus and registers their routes, marking progress 3 and 4 on the way. */
  buildMenus(identity: Identity, markProgress: (n: number) => void): void | Promise<void>
  resetMenus(): void
  menusBuilt(): boolean
}

export interface InitializeOptions {
  /** Discard everything and start again. */
  force?: boolean
  /** False stops after the identity. */
  loadMenus?: boolean
  /** Use this record instead of asking the service. */
  identity?: Identity
}

export interface StartupController {
  readonly state: Readonly<StartupState>
  initialize(options?: InitializeOptions): Promise<Identity>
  reset(): void
  markProgress(n: number): void
}

interface Running {
  withMenus: boolean
  promise: Promise<Identity>
  generation: number
}

export function createStartupController(ops: StartupOperations): StartupController {
  const state = reactive<StartupState>({
    phase: 'idle',
    identity: null,
    error: null,
    progress: 0,
    menuLoading: false,
  })
  const runs = createRequestCounter()
  let running: Running | null = null

  const markProgress = (n: number) => {
    state.progress = Math.max(state.progress, n)
  }

  /** The answer for a start-up that was overtaken: the newer one's result, else the held identity. */
  function overtaken(fallback: () => Promise<Identity>): Promise<Identity> {
    if (running) return running.promise
    if (state.identity) return Promise.resolve(state.identity)
    return fallback()
  }

  function begin(withMenus: boolean, source: () => Promise<Identity>): Promise<Identity> {
    const generation = runs.next()
    state.phase = 'loading'
    state.error = null
    state.progress = 0
    state.menuLoading = withMenus
    const entry: Running = { withMenus, generation, promise: undefined as unknown as Promise<Identity> }
    entry.promise = (async () => {
      let identity: Identity | undefined
      try {
        identity = await source()
        if (!runs.isLatest(generation)) return overtaken(() => Promise.resolve(identity as Identity))
        markProgress(1)
        ops.applyIdentity(identity)
        markProgress(2)
        if (withMenus) {
          await ops.buildMenus(identity, markProgress)
          if (!runs.isLatest(generation)) return overtaken(() => Promise.resolve(identity as Identity))
        }
        state.identity = identity
        state.phase = withMenus ? 'ready' : 'identity-ready'
        state.menuLoading = false
        return identity
      } catch (error) {
        if (!runs.isLatest(generation)) return overtaken(() => Promise.reject(error))
        state.phase = 'error'
        state.error = error
        state.menuLoading = false
        throw error
      } finally {
        if (running?.generation === generation) running = null
      }
    })()
    running = entry
    return entry.promise
  }

  function initialize(options: InitializeOptions = {}): Promise<Identity> {
    const withMenus = options.loadMenus !== false
    const settled = state.phase === 'identity-ready' || state.phase === 'ready'

    if (!options.force && running) {
      if (!withMenus || running.withMenus) return running.promise
      const previous = running
      const epoch = runs.current()
      const chained: Running = {
        withMenus: true,
        // Not a generation of its own until it begins, so the previous run's clean-up leaves it in place.
        generation: -1,
        promise: previous.promise.then((identity) =>
          runs.isLatest(epoch)
            ? begin(true, () => Promise.resolve(identity))
            : overtaken(() => Promise.resolve(identity)),
        ),
      }
      running = chained
      return chained.promise
    }

    if (!options.force && settled && state.identity && (!withMenus || ops.menusBuilt())) {
      return Promise.resolve(state.identity)
    }

    if (options.force) {
      ops.resetMenus()
      running = null
    }

    const held = !options.force && settled ? state.identity : null
    const given = options.identity
    return begin(withMenus, () => Promise.resolve(given ?? held ?? ops.readIdentity()))
  }

  function reset() {
    runs.cancel()
    running = null
    state.phase = 'idle'
    state.identity = null
    state.error = null
    state.progress = 0
    state.menuLoading = false
    ops.resetMenus()
  }

  return { state: readonly(state) as Readonly<StartupState>, initialize, reset, markProgress }
}

let current: StartupController | undefined

export function provideStartupController(controller: StartupController): StartupController {
  current = controller
  return controller
}

/** The application's start-up controller. */
export function useStartupController(): StartupController {
  if (!current) throw new Error('start-up controller is not set up')
  return current
}
