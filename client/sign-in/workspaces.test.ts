import { describe, expect, it } from 'vitest'
import type { WorkspaceEntry } from '@/core/session'
import { switchTarget, usableWorkspaces, workspaceCard } from './workspaces'

const platform: WorkspaceEntry = { workspace: 'platform', tenantId: '', label: '平台后台', roleName: '超级管理员' }
const shop: WorkspaceEntry = { workspace: 'tenant', tenantId: 't1', tenantName: '星河工作室', roleName: '管理员' }
const closed: WorkspaceEntry = { workspace: 'tenant', tenantId: 't2', tenantName: '维护中', mode: 'maintenance' }

it('an entry under maintenance is never offered', () => {
  expect(usableWorkspaces([platform, closed, shop])).toEqual([platform, shop])
})

describe('what entering asks of the service', () => {
  it.each<[string, WorkspaceEntry[], WorkspaceEntry, string | null]>([
    ['the platform entry switches to ""', [platform, shop], platform, ''],
    ['a tenant entry switches to its id', [platform, shop], shop, 't1'],
    ['without a platform entry nothing is switched', [shop, closed], shop, null],
  ])('%s', (_name, entries, entry, target) => {
    expect(switchTarget(entries, entry)).toBe(target)
  })
})

describe('cards', () => {
  it.each<[WorkspaceEntry, ReturnType<typeof workspaceCard>]>([
    [platform, { heading: '平台后台', tenantName: '', role: '超级管理员', action: '进入平台后台' }],
    [shop, { heading: '租户工作台', tenantName: '星河工作室', role: '管理员', action: '进入租户工作台' }],
    [
      { workspace: 'tenant', tenantId: 't3', tenantName: '无角色', label: '租户 t3' },
      { heading: '租户工作台', tenantName: '无角色', role: '租户 t3', action: '进入租户工作台' },
    ],
  ])('%j', (entry, card) => {
    expect(workspaceCard(entry)).toEqual(card)
  })
})
