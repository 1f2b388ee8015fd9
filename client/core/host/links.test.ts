import { describe, expect, it, vi } from 'vitest'
import { fakeHost } from './fakeHost'
import { AGENT_DOWNLOAD_URL, AGENT_LAUNCH_URL, launchAgent, openAgentDownload, openReleaseHistory, RELEASE_HISTORY_URL } from './links'

const page = (host: unknown) => {
  const target = { location: { href: 'https://workbench.example/login' }, open: vi.fn(), __CX_HOST__: host }
  return target as unknown as Window & { open: ReturnType<typeof vi.fn> }
}

describe('agent and vendor links', () => {
  it('go through the host opener inside the host', () => {
    const host = fakeHost({ 'opener.openUrl': () => Promise.reject(new Error('no handler')) })
    const target = page(host)
    launchAgent(target)
    openAgentDownload(target)
    openReleaseHistory(target)
    expect(host.calls).toEqual([
      ['opener.openUrl', { url: AGENT_LAUNCH_URL }],
      ['opener.openUrl', { url: AGENT_DOWNLOAD_URL }],
      ['opener.openUrl', { url: RELEASE_HISTORY_URL }],
    ])
    expect(target.open).not.toHaveBeenCalled()
    expect(target.location.href).toBe('https://workbench.example/login')
  })

  it('in a browser the agent launch navigates and pages open in a new tab without access to this one', () => {
    const target = page(undefined)
    launchAgent(target)
    expect(target.location.href).toBe('vivavor://open')
    openAgentDownload(target)
    expect(target.open).toHaveBeenCalledWith(AGENT_DOWNLOAD_URL, '_blank', 'noopener')
  })
})
