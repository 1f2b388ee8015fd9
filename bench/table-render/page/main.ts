// The measured page: mounts a DataTable with one 500-row page of account-like rows on request and reports how long
// it took until the rows were painted, and how long a header sort took until the sorted rows were painted.
import { createApp, h, nextTick, type App } from 'vue'
import './style.css'
import BenchTable from './BenchTable.vue'

declare global {
  interface Window {
    tableBench: {
      mount(rows: number): Promise<number>
      sort(label: string): Promise<number>
      rendered(): number
      scroll(step: number): Promise<number[]>
      unmount(): void
    }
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
    const elapsed = performance.now() - started
    // A long page keeps only the rows in view in the document; the table still announces all of them.
    if (document.querySelector('table')?.getAttribute('aria-rowcount') !== String(rows + 1) && rows > 80)
      throw new Error('the table does not hold all rows')
    if (document.querySelectorAll('tbody tr[data-index]').length === 0) throw new Error('no rows painted')
    return elapsed
  },
  async sort(label) {
    const header = [...document.querySelectorAll<HTMLButtonElement>('thead th button')].find(
      (button) => button.textContent?.trim() === label,
    )
    if (!header) throw new Error(`no sortable header ${label}`)
    const first = document.querySelector('tbody tr[data-index]')?.textContent
    const started = performance.now()
    header.click()
    await nextTick()
    await painted()
    const elapsed = performance.now() - started
    if (document.querySelector('tbody tr[data-index]')?.textContent === first)
      throw new Error('sorting changed nothing')
    return elapsed
  },
  rendered: () => document.querySelectorAll('tbody tr[data-index]').length,
  /** Scrolls the table's box from top to bottom by `step` px per frame and returns each frame's duration. */
  async scroll(step) {
    const box = document.querySelector('table')?.parentElement
    if (!box) throw new Error('no table')
    box.scrollTop = 0
    await painted()
    const frames: number[] = []
    let last = performance.now()
    while (box.scrollTop + box.clientHeight < box.scrollHeight - 1) {
      box.scrollTop += step
      await new Promise((done) => requestAnimationFrame(done))
      const now = performance.now()
      frames.push(now - last)
      last = now
    }
    return frames
  },
  unmount() {
    app?.unmount()
    app = undefined
  },
}
