// A scripted stand-in for the desktop host's bridge, for the tests of this folder.
import type { HostBridge, HostEvent } from './bridge'

export type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>

export interface FakeHost extends HostBridge {
  calls: Array<[string, Record<string, unknown>]>
  handlers: Record<string, Handler>
  emit(event: string, payload: unknown): void
  listeners(): string[]
}

export function fakeHost(handlers: Record<string, Handler> = {}): FakeHost {
  const listening = new Map<number, { event: string; callback: (e: HostEvent) => void }>()
  let next = 1
  const host: FakeHost = {
    windowLabel: 'main',
    calls: [],
    handlers,
    async invoke<T>(command: string, args: Record<string, unknown> = {}) {
      host.calls.push([command, args])
      const handler = host.handlers[command]
      return (handler ? await handler(args) : null) as T
    },
    async listen<T>(event: string, callback: (e: HostEvent<T>) => void) {
      const id = next++
      listening.set(id, { event, callback: callback as (e: HostEvent) => void })
      return async () => {
        listening.delete(id)
      }
    },
    emit(event, payload) {
      for (const [id, l] of listening) if (l.event === event) l.callback({ event, id, payload })
    },
    listeners: () => [...listening.values()].map((l) => l.event),
  }
  return host
}
