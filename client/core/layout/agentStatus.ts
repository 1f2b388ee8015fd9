// The login-machine agent status shown in the header: who sees it, its texts, and its polling.
import { ref, shallowRef, watch, onScopeDispose, type Ref, type ShallowRef } from 'vue'
import type { AgentStatus } from './api'

export const AGENT_POLL_MS = 10_000

export type AgentTone = 'online' | 'warning' | 'idle'

export interface AgentView {
  name: string
  state: string
  tone: AgentTone
  warning?: string
}

/** Platform: one of the agent, catalogue or channel view keys; tenant: "platforms.view". */
export function agentVisible(signedIn: boolean, platform: boolean, can: (key: string) => boolean): boolean {
  if (!signedIn) return false
  if (platform) return ['platform.agent', 'platform.catalog.view', 'platform.channels.view'].some(can)
  return can('platforms.view')
}

export function agentName(platform: boolean): string {
  return platform ? '平台登录机' : '登录机'
}

export function agentWarning(status: AgentStatus | null, platform: boolean): string | undefined {
  if (!status || status.agent?.online) return undefined
  if (platform) return '平台同步任务排队等待平台登录机上线后执行' + (status.queued ? '，游戏目录同步已排队' : '')
  return status.required ? '平台任务等待登录机上线后执行' : undefined
}

export function agentView(status: AgentStatus | null, platform: boolean, reading: boolean): AgentView {
  const name = agentName(platform)
  const warning = agentWarning(status, platform)
  let state: string
  if (status) state = !status.agent ? '未上线' : status.agent.online ? '在线' : '离线'
  else state = reading ? '读取中' : '未知'
  const tone: AgentTone = warning ? 'warning' : status?.agent?.online ? 'online' : 'idle'
  return { name, state, tone, warning }
}

export interface AgentPollingOptions {
  /** Changes of this key (user, tenant, workspace, entitlement) restart the polling with no status. */
  key: () => string
  /** False stops the polling (the button is not shown). */
  enabled: () => boolean
  fetch: (platform: boolean) => Promise<AgentStatus>
  platform: () => boolean
  interval?: number
  setTimeout?: typeof setTimeout
  clearTimeout?: typeof clearTimeout
}

export interface AgentPolling {
  status: ShallowRef<AgentStatus | null>
  reading: Ref<boolean>
  paused: Ref<boolean>
  /** A manual refresh: reads now and, on success, resumes the polling. */
  refresh(): Promise<void>
}

/** Polls one request at a time; a failure pauses until a manual refresh succeeds or the identity changes. */
export function useAgentPolling(options: AgentPollingOptions): AgentPolling {
  const interval = options.interval ?? AGENT_POLL_MS
  const later = options.setTimeout ?? globalThis.setTimeout.bind(globalThis)
  const cancel = options.clearTimeout ?? globalThis.clearTimeout.bind(globalThis)
  const status = shallowRef<AgentStatus | null>(null)
  const reading = ref(false)
  const paused = ref(false)
  let generation = 0
  let timer: ReturnType<typeof setTimeout> | undefined
  let inFlight: Promise<void> | null = null

  const stopTimer = () => {
    if (timer !== undefined) cancel(timer)
    timer = undefined
  }

  function schedule(mine: number) {
    stopTimer()
    if (mine !== generation || paused.value || !options.enabled()) return
    timer = later(() => void read(mine), interval)
  }

  function read(mine: number): Promise<void> {
    if (inFlight) return inFlight
    reading.value = true
    inFlight = (async () => {
      try {
        const answer = await options.fetch(options.platform())
        if (mine !== generation) return
        status.value = answer && typeof answer === 'object' ? answer : { agent: null }
        paused.value = false
      } catch {
        if (mine === generation) paused.value = true
      } finally {
        inFlight = null
        if (mine === generation) {
          reading.value = false
          schedule(mine)
        }
      }
    })()
    return inFlight
  }

  function restart() {
    generation += 1
    stopTimer()
    inFlight = null
    status.value = null
    reading.value = false
    paused.value = false
    if (options.enabled()) void read(generation)
  }

  watch(() => [options.key(), options.enabled()], restart, { immediate: true })
  onScopeDispose(() => {
    generation += 1
    stopTimer()
  })

  return {
    status,
    reading,
    paused,
    async refresh() {
      const mine = generation
      if (inFlight) await inFlight
      stopTimer()
      await read(mine)
    },
  }
}
