import { describe, expect, it } from 'vitest'
import type { Identity, InitializeOptions } from '@/core/session'
import {
  continueAfterCredentialChange,
  continueAfterSignIn,
  continueIntoWorkspace,
  continueToHome,
  redirectOf,
  type OnboardingServices,
} from './onboarding'

/** Records every start-up and route change; the safe redirect keeps "/accounts" and sends anything else home. */
function services(identity: Partial<Identity>) {
  const calls: string[] = []
  const record: Identity = { username: 'u', isAdmin: false, roles: [], ...identity }
  const fake: OnboardingServices = {
    replace: async (target) => void calls.push(`replace ${JSON.stringify(target)}`),
    initialize: async (options?: InitializeOptions) => {
      calls.push(`initialize ${JSON.stringify(options ?? {})}`)
      return record
    },
    safeRedirect: (redirect) => (redirect === '/accounts' ? '/accounts' : '/home'),
    homePath: () => '/home',
    resetIdentity: () => void calls.push('reset identity'),
  }
  return { fake, calls }
}

const FORCED_IDENTITY = 'initialize {"force":true,"loadMenus":false}'
const WITH_MENUS = 'initialize {"loadMenus":true}'

describe('after signing in', () => {
  it.each<[string, Partial<Identity>, string | undefined, string[]]>([
    [
      'initial credentials go first, even with a redirect (which is carried along)',
      { mustChangeCredentials: true, hasWorkspaceChoice: true },
      '/accounts',
      [FORCED_IDENTITY, 'replace {"path":"/change-initial-credentials","query":{"redirect":"/accounts"}}'],
    ],
    [
      'a user with a workspace choice goes to the choice, redirect passed on',
      { hasWorkspaceChoice: true },
      '/accounts',
      [FORCED_IDENTITY, 'replace {"path":"/select-workspace","query":{"redirect":"/accounts"}}'],
    ],
    [
      'a super administrator never chooses',
      { hasWorkspaceChoice: true, isSuperAdmin: true, workspace: 'platform' },
      '/accounts',
      [FORCED_IDENTITY, WITH_MENUS, 'replace "/accounts"'],
    ],
    ['everyone else lands on the safe redirect', {}, '/accounts', [FORCED_IDENTITY, WITH_MENUS, 'replace "/accounts"']],
    ['no redirect', {}, undefined, [FORCED_IDENTITY, WITH_MENUS, 'replace "/home"']],
  ])('%s', async (_name, identity, redirect, expected) => {
    const { fake, calls } = services(identity)
    await continueAfterSignIn(fake, redirect)
    expect(calls).toEqual(expected)
  })
})

describe('after replacing the initial credentials', () => {
  it.each<[string, Partial<Identity>, string[]]>([
    [
      'without a choice: the safe redirect target',
      {},
      ['reset identity', FORCED_IDENTITY, WITH_MENUS, 'replace "/accounts"'],
    ],
    [
      'with a choice: the choice page, redirect passed on',
      { hasWorkspaceChoice: true },
      ['reset identity', FORCED_IDENTITY, 'replace {"path":"/select-workspace","query":{"redirect":"/accounts"}}'],
    ],
  ])('%s', async (_name, identity, expected) => {
    const { fake, calls } = services(identity)
    await continueAfterCredentialChange(fake, '/accounts')
    expect(calls).toEqual(expected)
  })
})

it('entering a workspace forces a start-up with menus before the redirect', async () => {
  const { fake, calls } = services({})
  await continueIntoWorkspace(fake, '/accounts')
  expect(calls).toEqual(['initialize {"force":true}', 'replace "/accounts"'])
})

it('after registration the new identity goes home', async () => {
  const { fake, calls } = services({})
  await continueToHome(fake)
  expect(calls).toEqual(['initialize {"force":true}', 'replace "/home"'])
})

describe('redirect of the query', () => {
  it.each([
    [{}, undefined],
    [{ redirect: '' }, undefined],
    [{ redirect: '/accounts?tab=1' }, '/accounts?tab=1'],
    [{ redirect: ['/a', '/b'] }, '/a'],
    [{ redirect: null }, undefined],
  ])('%j → %j', (query, expected) => {
    expect(redirectOf(query)).toBe(expected)
  })
})
