import { describe, expect, it } from 'vitest'
import type { GameServer, PlatformValueSet } from '../api'
import { platformLines, serverCounts, serverTree } from './tree'

const entry = (id: string, parentId: string, sortOrder: number, extra: Partial<GameServer> = {}): GameServer => ({
  id,
  gameId: 'g',
  parentId,
  name: id,
  code: id.toUpperCase(),
  enabled: true,
  selectable: true,
  sortOrder,
  ...extra,
})

describe('the server tree', () => {
  const entries = [
    entry('r2', '', 1),
    entry('r1', '', 0),
    entry('s2', 'r1', 0, { id: 's2' }),
    entry('s1', 'r1', 0),
    entry('orphan', 'gone', 0, { enabled: false }),
    entry('other', '', 0, { gameId: 'h' }),
  ]
  it('orders by sort order then id, and puts entries of a missing parent at the top', () => {
    const tree = serverTree(entries, 'g')
    expect(tree.map((n) => n.entry.id)).toEqual(['orphan', 'r1', 'r2'])
    expect(tree[1].children.map((n) => n.entry.id)).toEqual(['s1', 's2'])
  })
  it('counts regions, selectable entries and disabled ones', () => {
    expect(serverCounts(entries, 'g')).toEqual({ regions: 2, selectable: 4, disabled: 1 })
  })
})

describe('platform values', () => {
  const sets: PlatformValueSet[] = [
    {
      platform: 'a',
      platformName: '甲平台',
      method: '',
      accountTypes: { QQ: [{ key: 'k', label: '登录', value: 'QQ' }] },
    },
    { platform: 'b', platformName: '乙平台', method: 'import', accountTypes: {} },
    {
      platform: 'c',
      platformName: '丙平台',
      method: 'single',
      accountTypes: { WX: [{ key: 'k', label: '', value: '微信' }] },
    },
  ]
  it.each([
    ['values joined', 'QQ', undefined, ['甲平台', 'QQ'], ['乙平台·批量导入', '不区分'], ['丙平台·单个发布', '未配置']],
    [
      'not offered wins over a value',
      'QQ',
      { a: false },
      ['甲平台', '不支持'],
      ['乙平台·批量导入', '不区分'],
      ['丙平台·单个发布', '未配置'],
    ],
  ])('%s', (_, code, flags, ...expected) => {
    expect(platformLines(sets, 'accountTypes', code, flags).map((l) => [l.caption, l.text])).toEqual(expected)
  })
  it('a value without a label is explained by its key', () => {
    expect(platformLines(sets, 'accountTypes', 'WX', undefined)[2].tooltip).toBe('k：微信')
  })
})
