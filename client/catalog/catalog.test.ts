import { describe, expect, it } from 'vitest'
import type { Game, GameServer } from './api'
import { gameCounts, pickerOptions, vendorChoices } from './catalog'

const game = (id: string, name: string, enabled: boolean, vendor = ''): Game => ({
  id,
  name,
  code: id.toUpperCase(),
  enabled,
  vendor,
  iconUrl: '',
  coverUrl: '',
  fieldSettings: {},
  accountTypes: [
    { code: 'A', name: '甲', enabled: true, sortOrder: 0 },
    { code: 'B', name: '乙', enabled: false, sortOrder: 1 },
  ],
})

describe('what the catalogue offers other pages', () => {
  const games = [
    game('g1', '原神', true, ' 米哈游 '),
    game('g2', '旧游戏', false, '网易'),
    game('g3', '王者荣耀', true, '米哈游'),
  ]

  it('pickers offer enabled games, plus the record’s own disabled one marked', () => {
    expect(pickerOptions(games).map((o) => o.label)).toEqual(['原神', '王者荣耀'])
    expect(pickerOptions(games, 'g2').map((o) => o.label)).toEqual(['原神', '旧游戏（已停用）', '王者荣耀'])
  })

  it('vendor choices are distinct, trimmed and in Chinese order', () => {
    expect(vendorChoices([...games, game('g4', '空', true, '  ')]).map((o) => o.value)).toEqual(['米哈游', '网易'])
    // The account filters read the games reference list, whose entries carry the vendor unchecked.
    const entries = [' 腾讯 ', 7, undefined, '米哈游', '腾讯'].map((vendor, i) => ({ id: `g${i}`, vendor }))
    expect(vendorChoices(entries)).toEqual([
      { value: '米哈游', label: '米哈游' },
      { value: '腾讯', label: '腾讯' },
    ])
  })

  it('cards count enabled types and every server entry of the game', () => {
    const servers = [{ gameId: 'g1' }, { gameId: 'g1' }, { gameId: 'g3' }] as GameServer[]
    expect(gameCounts(games[0], servers)).toEqual({ types: 1, servers: 2 })
  })
})
