// The native menu through the desktop host's menu commands. Each entry of ours gets a number; the host reports a
// chosen entry as the event "menu:action" with that number. Only the macOS host builds native menus.
import type { HostBridge } from '@/core/host'
import type { NativeAction, NativeMenuEntry } from './nativeMenu'
import type { NativeMenuHost } from './nativeMenuSync'

type Numbered = NativeMenuEntry & { id?: number; items?: Numbered[] }

export function hostNativeMenu(host: HostBridge): NativeMenuHost {
  let actions = new Map<number, NativeAction>()
  let act: ((action: NativeAction) => void) | undefined
  void host
    .listen<{ id?: number }>('menu:action', (event) => {
      const chosen = typeof event.payload?.id === 'number' ? actions.get(event.payload.id) : undefined
      if (chosen) act?.(chosen)
    })
    .catch(() => undefined)

  return {
    async create(menu, onAction) {
      const numbered = new Map<number, NativeAction>()
      const number = (entries: NativeMenuEntry[]): Numbered[] =>
        entries.map((entry) => {
          if (entry.kind === 'submenu') return { ...entry, items: number(entry.items) }
          if (entry.kind === 'item') {
            const id = numbered.size + 1
            numbered.set(id, entry.action)
            return { ...entry, id }
          }
          return entry
        })
      const items = number(menu)
      const handle = await host.invoke('menu.new', { items })
      actions = numbered
      act = onAction
      return handle
    },
    install: async (handle) => void (await host.invoke('menu.setAsAppMenu', { rid: handle })),
    release: async (handle) => void (await host.invoke('resources.close', { rid: handle })),
  }
}
