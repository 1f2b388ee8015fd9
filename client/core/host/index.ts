// The desktop host's side of the client: host detection and the platform mark, the window that follows the
// route, and self-update. installHostIntegration() puts it in place once; the layout shows the pill and card.
export { getHost, getOs, isDesktop, platformName } from './bridge'
export type { HostBridge, HostEvent, OsRecord } from './bridge'
export { createWindowModeController, modeForPath, MODE_COMMANDS, SHOW_FALLBACK_MS } from './windowMode'
export type { WindowMode, WindowModeController } from './windowMode'
export { createUpdateStore, useUpdates, UPDATE_STORE, CHECK_INTERVAL_MS, INSTALL_FAILED } from './updates'
export type { OfferedUpdate, UpdateStore } from './updates'
export { parseReleaseNotes, notesTone } from './releaseNotes'
export type { ReleaseSection } from './releaseNotes'
export { isRequiredUpdate, majorVersion, megabytes, releaseDate } from './format'
export {
  AGENT_DOWNLOAD_URL,
  AGENT_LAUNCH_URL,
  RELEASE_HISTORY_URL,
  launchAgent,
  openAgentDownload,
  openExternal,
  openReleaseHistory,
} from './links'
export { default as UpdateCard } from './UpdateCard.vue'
export { default as UpdatePill } from './UpdatePill.vue'
export { default as UpdatePresenter } from './UpdatePresenter.vue'
export { installHostIntegration } from './integration'
export type { HostIntegration, HostIntegrationOptions } from './integration'

