// The login-machine agent status shown in the header: who sees it, its texts and how often it is read.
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
