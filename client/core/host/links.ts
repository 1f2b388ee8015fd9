// The login-machine agent and the vendor's pages: through the host's opener inside the host, by the browser's
// own means outside it. Failures to open are left to the system.
import { getHost } from './bridge'

/** Launches the login machine on this computer. */
export const AGENT_LAUNCH_URL = 'vivavor://open'
/** The vendor's download page for the login machine (a deployment setting). */
export const AGENT_DOWNLOAD_URL = 'https://download.chengxing.example/login-machine'
/** The list of earlier desktop versions (a deployment setting). */
export const RELEASE_HISTORY_URL = 'https://download.chengxing.example/workbench/releases'

export function openExternal(url: string, target: Window = window) {
  const host = getHost(target)
  if (host) {
    host.invoke('opener.openUrl', { url }).catch(() => {})
    return
  }
  target.open(url, '_blank', 'noopener')
}

export function launchAgent(target: Window = window) {
  const host = getHost(target)
  if (host) {
    host.invoke('opener.openUrl', { url: AGENT_LAUNCH_URL }).catch(() => {})
    return
  }
  target.location.href = AGENT_LAUNCH_URL
}

export const openAgentDownload = (target: Window = window) => openExternal(AGENT_DOWNLOAD_URL, target)
export const openReleaseHistory = (target: Window = window) => openExternal(RELEASE_HISTORY_URL, target)
