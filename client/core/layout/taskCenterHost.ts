// The task center's place in the layout: the sheet "任务中心" and the active-task count on the sidebar entry.
// Any page asks for the sheet with `openTaskCenter`; the task center's own panel fills it once it exists.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { useRemote } from '@/core/remote'
import { fetchActiveTaskCount } from './api'

export const TASK_POLL_ACTIVE_MS = 15_000
export const TASK_POLL_IDLE_MS = 60_000

export const useTaskCenterHost = defineStore('task-center-host', () => {
  const open = ref(false)
  /** Layouts on screen that show the count; it is read only while there is one. */
  const shown = ref(0)
  // Every 15 seconds while tasks are active and every 60 seconds otherwise; failures keep the last figure.
  const active = useRemote(fetchActiveTaskCount, {
    initial: 0,
    enabled: () => shown.value > 0,
    interval: (count) => (count > 0 ? TASK_POLL_ACTIVE_MS : TASK_POLL_IDLE_MS),
  })

  return {
    open,
    activeCount: active.data,
    /** Reads the number of active tasks now. */
    refreshActive: active.reload,
    /** A layout shows the count from now on; the returned function ends that. */
    show(): () => void {
      shown.value += 1
      return () => void (shown.value -= 1)
    },
    openTaskCenter: () => void (open.value = true),
    reset: () => {
      open.value = false
      active.reset()
    },
  }
})
