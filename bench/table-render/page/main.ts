// The measured page: mounts a DataTable with one 500-row page of account-like rows on request and reports how long
// it took until the rows were painted, and how long a header sort took until the sorted rows were painted.
import { createApp, h, nextTick, type App } from 'vue'
import '@/core/ui/theme.css'
import BenchTable from './BenchTable.vue'

declare global {
  interface Window {
    tableBench: { mount(rows: number): Promise<number>; sort(label: string): Promise<number>; unmount(): void }
  }
}

/** Resolves after the frame that shows the current DOM has been painted. */
function painted(): Promise<void> {
  return new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))
}

let app: App | undefined

window.tableBench = {
  async mount(rows) {
    const started = performance.now()
    app = createApp({ render: () => h(BenchTable, { rows }) })
    app.mount('#app')
    await nextTick()
    await painted()
    if (document.querySelectorAll('tbody tr').length !== rows) throw new Error('rows missing')
    return performance.now() - started
  },
  async sort(label) {
    const header = [...document.querySelectorAll<HTMLButtonElement>('thead th button')].find(
      (button) => button.textContent?.trim() === label,
    )
    if (!header) throw new Error(`no sortable header ${label}`)
    const first = document.querySelector('tbody tr')?.textContent
    const started = performance.now()
    header.click()
    await nextTick()
    await painted()
    if (document.querySelector('tbody tr')?.textContent === first) throw new Error('sorting changed nothing')
    return performance.now() - started
  },
  unmount() {
    app?.unmount()
    app = undefined
  },
}
