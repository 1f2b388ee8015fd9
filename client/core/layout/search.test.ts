import { beforeAll, describe, expect, it } from 'vitest'
import { menuTree } from '@/core/router/access'
import { MENU_NODES, SETTINGS_HUBS } from '@/core/router/menus'
import {
  loadPinyin,
  localEntries,
  markTerms,
  matchEntries,
  moreText,
  platformGroups,
  tenantGroups,
  withReportNotice,
  type LocalEntry,
} from './search'

beforeAll(() => loadPinyin())

const entry = (label: string, description = '', path = `/${label}`): LocalEntry => ({
  id: label,
  label,
  description,
  path,
})

describe('local entries', () => {
  it('lists visitable items with their ancestors as description, then the hub tabs of the workspace', () => {
    const tree = menuTree(MENU_NODES.filter((node) => node.scope === 'platform'))
    const hubs = SETTINGS_HUBS.map((hub) => ({
      ...hub,
      tabs: hub.tabs.filter((tab) => tab.workspaces.includes('platform')),
    }))
    const hidden = new Set(['/logs/slow-sql', '/settings/api-keys'])
    const entries = localEntries(tree, hubs, (path) => !hidden.has(path))
    const byLabel = new Map(entries.map((item) => [item.label, item]))
    expect(byLabel.get('游戏区服')?.description).toBe('平台资料 / 游戏管理')
    expect(byLabel.get('操作日志')?.description).toBe('系统 / 运维日志')
    expect(byLabel.get('用户管理')?.description).toBe('组织管理')
    expect(byLabel.has('慢 SQL')).toBe(false)
    expect(byLabel.has('API 密钥')).toBe(false)
    expect(byLabel.has('公司信息')).toBe(false)
    expect(entries.at(-1)?.label).toBe('登录记录')
  })
})

describe('matching', () => {
  const entries = [
    entry('账号管理', '', '/accounts'),
    entry('租户管理', '租户运营', '/tenants'),
    entry('租户账号', '租户运营', '/platform-accounts'),
    entry('操作日志', '系统 / 运维日志', '/logs/operations'),
    entry('慢 SQL', '系统 / 运维日志', '/logs/slow-sql'),
    entry('账号', '', '/x'),
    entry('绿色通道', '', '/lv'),
  ]
  const labels = (query: string) => matchEntries(entries, query).map((item) => item.label)

  it.each([
    ['plain text in the label', '操作', ['操作日志']],
    ['plain text in the description', '运维', ['操作日志', '慢 SQL']],
    ['the path', 'slow', ['慢 SQL']],
    ['Latin letters in any case', 'sql', ['慢 SQL']],
    ['initials', 'zhgl', ['账号管理', '租户管理']],
    ['two groups of initials, each somewhere in the entry', 'zh gl', ['账号管理', '租户管理']],
    ['the full spelling', 'zuhuguanli', ['租户管理']],
    ['a spelling prefix', 'caozuo', ['操作日志']],
    ['initials of the description', 'zhyy', ['租户管理', '租户账号']],
    ['"v" for "ü"', 'lvse', ['绿色通道']],
    ['every term must match', 'zhgl yw', []],
    ['nothing for an empty query', '   ', []],
  ])('finds entries by %s', (_name, query, expected) => {
    expect(labels(query)).toEqual(expected)
  })

  it('lists the entry whose label is the whole trimmed query first, the rest in menu order', () => {
    expect(labels(' 账号 ')).toEqual(['账号', '账号管理', '租户账号'])
  })
})

describe('service groups', () => {
  const visit = (path: string) => !path.startsWith('/forbidden')

  it('opens report entries on the current page with reportNotice and drops entries the user cannot visit', () => {
    const groups = tenantGroups(
      {
        groups: [
          {
            id: 'accounts',
            label: '账号',
            total: 40,
            items: [
              { id: 'a1', label: 'ZH-001', description: '王者', match: '备注 zh', path: '/accounts?accountId=a1' },
              { id: 'a2', label: 'ZH-002', path: '/forbidden' },
            ],
          },
          { id: 'reports', label: '报表', total: 1, items: [{ id: 'n 7', label: '日报', path: '' }] },
          { id: 'stores', label: '店铺', total: 0, items: [] },
        ],
      },
      '/tasks?status=1#x',
      visit,
    )
    expect(groups.map((group) => [group.id, group.items.map((item) => item.path), group.more])).toEqual([
      ['accounts', ['/accounts?accountId=a1'], '前2项，共40项'],
      ['reports', ['/tasks?status=1&reportNotice=n+7#x'], undefined],
    ])
  })

  it('names the platform groups and shows the remainder text only when the service holds more', () => {
    const groups = platformGroups(
      {
        tenants: { total: 3, items: [{ id: 't1', label: '星河', path: '/tenants?tenantId=t1' }] },
        accounts: { total: 0, items: [] },
      },
      visit,
    )
    expect(groups).toMatchObject([{ id: 'tenants', label: '租户', more: '前1项，共3项' }])
    expect(moreText(20, 20)).toBeUndefined()
  })

  it('replaces an earlier reportNotice key', () => {
    expect(withReportNotice('/accounts?reportNotice=1', '2')).toBe('/accounts?reportNotice=2')
  })

  it('marks every occurrence of every term', () => {
    expect(markTerms('ZH-001 zh', ['zh', '01'])).toEqual([
      { text: 'ZH', marked: true },
      { text: '-0', marked: false },
      { text: '01', marked: true },
      { text: ' ', marked: false },
      { text: 'zh', marked: true },
    ])
  })
})
