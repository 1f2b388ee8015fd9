// Opening the login machine on this computer, and its download page.
import { AGENT_LAUNCH_URL } from './agentStatus'

/** The vendor's download page for the login machine. */
export const AGENT_DOWNLOAD_URL = 'https://download.chengxing.example/login-machine'

export function launchAgent() {
  window.location.href = AGENT_LAUNCH_URL
}

export function downloadAgent() {
  window.open(AGENT_DOWNLOAD_URL, '_blank', 'noopener,noreferrer')
}
