import { describe, expect, it } from 'vitest'
import type { SyncStore } from './api'
import { canSync, failureLine, groupSyncStores, syncBadge } from './sync'

const store = (over: Partial<SyncStore> = {}): SyncStore => ({
  id: 's1',
  channelCode: 'pangxie',
  channelName: '螃蟹',
  storeName: '一店',
  notes: '',
  externalUserId: 'PX1',
  accountType: 'merchant',
  iconUrl: '',
  enabled: true,
  channelEnabled: true,
  connectionStatus: 'verified',
  syncStatus: '',
  ...over,
})

describe('the badge of a store in the sync dialog', () => {
  it.each([
    ['stopped', { enabled: false, connectionStatus: 'expired' }, '已停用', 'muted'],
    ['platform switched off', { channelEnabled: false }, '已停用', 'muted'],
    ['expired', { connectionStatus: 'expired', syncStatus: '排队' }, '登录已失效', 'danger'],
    ['logging in', { connectionStatus: 'connecting' }, '登录中', 'warn'],
    ['queued', { syncStatus: '排队' }, '同步中', 'warn'],
    ['running', { syncStatus: '执行中' }, '同步中', 'warn'],
    ['not logged in', { connectionStatus: 'unverified' }, '未登录', 'warn'],
    ['unknown state reads as not logged in', { connectionStatus: 'weird' }, '未登录', 'warn'],
    ['logged in', {}, '已登录', 'ok'],
  ] as const)('%s: %s', (_, over, label, tone) => {
    const s = store(over)
    expect(syncBadge(s)).toEqual({ label, tone })
    expect(canSync(s)).toBe(label === '已登录')
  })
})

describe('groups and failure lines', () => {
  it('groups by platform in order of first appearance', () => {
    const groups = groupSyncStores([
      store({ id: 'a', channelCode: 'panzhi', channelName: '盼之' }),
      store({ id: 'b' }),
      store({ id: 'c', channelCode: 'panzhi', channelName: '盼之' }),
    ])
    expect(groups.map((g) => [g.name, g.stores.map((s) => s.id)])).toEqual([
      ['盼之', ['a', 'c']],
      ['螃蟹', ['b']],
    ])
  })

  it.each([
    [store(), '店铺未登录', '螃蟹 · 一店：店铺未登录'],
    [store({ storeName: '', notes: '备用' }), undefined, '螃蟹 · 备用：发起失败'],
    [store({ storeName: '', notes: '' }), '', '螃蟹：发起失败'],
  ])('names the store and the reason', (s, message, line) => {
    expect(failureLine(s, message)).toBe(line)
  })
})
