// The task center's place in the layout: the sheet "任务中心" and the active-task count on the sidebar entry.
// Any page asks for the sheet with `openTaskCenter`; the task center's own panel fills it once it exists.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { fetchActiveTaskCount } from './api'

export const TASK_POLL_ACTIVE_MS = 15_000
export const TASK_POLL_IDLE_MS = 60_000

export const useTaskCenterHost = defineStore('task-center-host', () => {
  const open = ref(false)
  const activeCount = ref(0)
  let request: Promise<void> | null = null

  /** Reads the number of active tasks; failures are silent and keep the last figure. */
  function refreshActive(): Promise<void> {
    if (request) return request
    request = fetchActiveTaskCount()
      .then((answer) => {
        activeCount.value = typeof answer?.total === 'number' && answer.total > 0 ? answer.total : 0
      })
      .catch(() => undefined)
      .finally(() => (request = null))
    return request
  }

  return {
    open,
    activeCount,
    refreshActive,
    openTaskCenter: () => void (open.value = true),
    reset: () => {
      open.value = false
      activeCount.value = 0
    },
  }
})
