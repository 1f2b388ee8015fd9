// Long pages: only the rows in view (and a margin) are in the document; shorter pages render every row.
import { computed, onUpdated, ref, type Ref } from 'vue'
import { useVirtualizer } from '@tanstack/vue-virtual'

/** Pages up to this many rows render every row; longer ones render what the scroll box shows. */
export const VIRTUAL_FROM = 80

export function useVirtualRows<T>(rows: Ref<T[]>) {
  const scroller = ref<HTMLElement | null>(null)
  // Rows are measured once, not one by one: reading every row's size forces a layout per row.
  const rowHeight = ref(41)
  const virtual = computed(() => rows.value.length > VIRTUAL_FROM)
  const virtualizer = useVirtualizer(
    computed(() => ({
      count: rows.value.length,
      enabled: virtual.value,
      getScrollElement: () => scroller.value,
      estimateSize: () => rowHeight.value,
      // Until the box is measured, assume a screenful rather than nothing (or everything).
      initialRect: { width: 0, height: 900 },
      overscan: 10,
    })),
  )
  const renderedRows = computed(() => {
    const all = rows.value
    if (!virtual.value) return all.map((row, index) => ({ row, index }))
    return virtualizer.value.getVirtualItems().map((item) => ({ row: all[item.index], index: item.index }))
  })
  const spacers = computed(() => {
    if (!virtual.value) return { before: 0, after: 0 }
    const items = virtualizer.value.getVirtualItems()
    if (items.length === 0) return { before: 0, after: 0 }
    return { before: items[0].start, after: virtualizer.value.getTotalSize() - items[items.length - 1].end }
  })
  onUpdated(() => {
    if (!virtual.value) return
    const height = scroller.value?.querySelector<HTMLElement>('tbody tr[data-index]')?.offsetHeight
    if (height && Math.abs(height - rowHeight.value) > 0.5) rowHeight.value = height
  })

  return { scroller, virtual, renderedRows, spacers }
}
