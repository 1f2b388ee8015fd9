// Keeps the host's native application menu in step with the workspace (desktop host on macOS only): the menu is
// rebuilt at most once per 100 ms, only the newest build is installed, the one before it is then released, and
// failures are ignored. When the layout closes the menu is rebuilt without the workspace parts.
import { onScopeDispose, watch } from 'vue'
import type { NativeAction, NativeMenuEntry, NativeMenuState } from './nativeMenu'
import { buildNativeMenu } from './nativeMenu'
import { createRequestCounter, createTimer, type Timers } from '@/core/remote'

export const NATIVE_MENU_DEBOUNCE_MS = 100

export interface NativeMenuHost {
  /** Creates a native menu from the description; entries call `act` when chosen. Resolves to a handle. */
  create(menu: NativeMenuEntry[], act: (action: NativeAction) => void): Promise<unknown>
  install(handle: unknown): Promise<void>
  release(handle: unknown): Promise<void>
}

export interface NativeMenuSyncOptions {
  host: NativeMenuHost
  state: () => NativeMenuState
  act: (action: NativeAction) => void
  timers?: Timers
}

export function useNativeMenuSync(options: NativeMenuSyncOptions): void {
  // Menus are built one state after another; a menu made for a state that was overtaken is released unused.
  const builds = createRequestCounter()
  let installed: unknown
  let pending: NativeMenuState | undefined
  const debounce = createTimer(() => pending && void apply(pending), options.timers)

  async function apply(state: NativeMenuState) {
    const mine = builds.next()
    try {
      const handle = await options.host.create(buildNativeMenu(state), options.act)
      if (!builds.isLatest(mine)) {
        await options.host.release(handle).catch(() => undefined)
        return
      }
      await options.host.install(handle)
      const previous = installed
      installed = handle
      if (previous !== undefined) await options.host.release(previous).catch(() => undefined)
    } catch {
      // the menu stays as it was
    }
  }

  watch(
    () => options.state(),
    (state) => {
      pending = state
      debounce.restart(NATIVE_MENU_DEBOUNCE_MS)
    },
    { immediate: true, deep: true },
  )

  onScopeDispose(() => {
    debounce.stop()
    const { version } = options.state()
    void apply({ version, workspace: false })
  })
}
