// The host marker: the page tests window.__CX_HOST__ to know that host commands exist.
// invoke() posts {cmd, args} to the host and resolves with its reply; listen() receives host events.
(() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.host
  if (!channel) return
  const listeners = new Map()
  const invoke = (cmd, args) => channel.postMessage({ cmd: String(cmd), args: args == null ? {} : args })
  const unlisten = async (id) => {
    listeners.delete(id)
    await invoke('event.unlisten', { id })
  }
  const listen = async (event, callback) => {
    const id = await invoke('event.listen', { event: String(event) })
    listeners.set(id, { event: String(event), callback })
    return () => unlisten(id)
  }
  const emit = (event, payload) => {
    for (const [id, entry] of listeners) {
      if (entry.event !== event) continue
      try {
        entry.callback({ event, id, payload })
      } catch (error) {
        console.error(error)
      }
    }
  }
  const host = Object.freeze({ windowLabel: 'main', invoke, listen, unlisten, _emit: emit })
  Object.defineProperty(window, '__CX_HOST__', { value: host, writable: false, configurable: false, enumerable: false })
})()
