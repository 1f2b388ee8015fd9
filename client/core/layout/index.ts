// The workspace layout and what it offers pages.
export { useKeptPage, type KeptPageContext } from './keptPage'
export { useTaskCenterHost } from './taskCenterHost'
export { useLayoutStore } from './layoutStore'
export { notifyRecentLimitSaved, RECENT_LIMIT_SAVED_EVENT } from './recentNavigation'
export { REPORT_NOTICE_KEY } from './search'
export { buildNativeMenu, type NativeMenuEntry, type NativeMenuState, type NativeAction } from './nativeMenu'
export type { Notice, NoticeList, AgentStatus, Todo } from './api'
export { fetchTenantAgent, showAgentWindow } from './api'
