import { describe, expect, it } from 'vitest'
import type { PlatformGame, PlatformGameList } from '../api'
import { catalogueLine, createdToast, enabledToast, linkLine, panzhiIdProblem, readinessLine } from './platformGames'

const row = (over: Partial<PlatformGame> = {}): PlatformGame => ({
  id: '1',
  name: '原神',
  iconUrl: '',
  platformGameId: '102',
  opened: false,
  batchImport: null,
  templateUrl: '',
  templateUpdatedAt: '',
  panzhiGameId: '',
  panzhiGameName: '',
  status: 'disabled',
  gameId: '',
  gameName: '',
  readiness: undefined,
  error: '',
  ...over,
})
const list = (over: Partial<PlatformGameList> = {}): PlatformGameList => ({
  items: [],
  total: 0,
  syncing: false,
  queued: false,
  counts: undefined,
  sync: {},
  ...over,
})

describe('the catalogue line', () => {
  it.each([
    ['no answer yet', null, '尚未同步'],
    ['never synced', list(), '尚未同步'],
    ['syncing wins', list({ syncing: true, sync: { pangxie: { count: 3, opened: 1 } } }), '正在同步'],
    ['never synced, with counts', list({ counts: { enabled: 2, adapted: 1 } }), '尚未同步 · 待适配 2 个 · 已适配 1 个'],
  ])('%s', (_, answer, line) => expect(catalogueLine(answer)).toBe(line))

  it('gives the figures of the last sync', () => {
    const line = catalogueLine(
      list({
        sync: { pangxie: { checkedAt: '2026-12-01T02:00:00.000Z', count: 30, opened: 12 } },
        counts: { enabled: 1, adapted: 0 },
      }),
    )
    expect(line).toMatch(/^同步于 .+ · 共 30 个，商家已开通 12 个 · 待适配 1 个 · 已适配 0 个$/)
  })
})

describe('row texts', () => {
  it.each([
    ['no readiness', row(), ''],
    [
      'counts only',
      row({ status: 'enabled', readiness: { accountTypes: 2, servers: 5, attributes: 7, configs: [] } }),
      '账号类型 2 · 区服 5 · 属性 7',
    ],
    [
      'with configurations',
      row({
        status: 'enabled',
        readiness: { accountTypes: 1, servers: 0, attributes: 0, configs: ['pangxie:import', 'panzhi:single'] },
      }),
      '账号类型 1 · 区服 0 · 属性 0 螃蟹导入、盼之发布',
    ],
  ])('readiness: %s', (_, game, line) => expect(readinessLine(game)).toBe(line))

  it.each([
    ['nothing linked', row(), ''],
    ['same name before enabling', row({ gameName: '原神' }), '同名「原神」'],
    ['linked after enabling', row({ status: 'enabled', gameName: '原神' }), '已关联「原神」'],
  ])('link: %s', (_, game, line) => expect(linkLine(game)).toBe(line))

  it('tells whether adapting is still to do', () => {
    expect(enabledToast('enable', row({ status: 'enabled' }))).toBe('已启用「原神」，适配完成后标记已适配')
    expect(enabledToast('enable', row({ status: 'adapted' }))).toBe('已启用「原神」')
    expect(enabledToast('panzhi', row({ status: 'enabled' }))).toBe('已保存盼之游戏')
    expect(createdToast(row({ status: 'enabled', gameName: '原神' }))).toBe(
      '已创建「原神」，适配完成后在「螃蟹游戏」标记已适配',
    )
  })

  it.each([
    ['', ''],
    [' 9001 ', ''],
    ['PZ1', '盼之游戏 ID 只能是数字'],
    ['9.5', '盼之游戏 ID 只能是数字'],
  ])('盼之 id %j', (value, problem) => expect(panzhiIdProblem(value)).toBe(problem))
})
