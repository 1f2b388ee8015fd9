import { describe, expect, it } from 'vitest'
import { buildQuery, type Query } from './query'

describe('buildQuery', () => {
  it.each<[string, Query | undefined, string]>([
    ['nothing', undefined, ''],
    ['an empty array sends no key', { tags: [] }, ''],
    ['arrays repeat the key with []', { k: ['a', 'b'] }, 'k%5B%5D=a&k%5B%5D=b'],
    ['false is sent as text', { archived: false, done: true }, 'archived=false&done=true'],
    ['null and undefined are left out', { a: null, b: undefined, c: 0 }, 'c=0'],
    ['dates become ISO text', { since: new Date(Date.UTC(2026, 0, 2, 3, 4, 5)) }, 'since=2026-01-02T03%3A04%3A05.000Z'],
    ['nulls inside arrays are left out', { ids: [1, null, 3] }, 'ids%5B%5D=1&ids%5B%5D=3'],
    ['a ready-made query string goes as it is', new URLSearchParams('x=1&x=2'), 'x=1&x=2'],
    ['text is encoded', { keyword: '王者 荣耀&' }, 'keyword=%E7%8E%8B%E8%80%85+%E8%8D%A3%E8%80%80%26'],
    // The filter bar keeps per-attribute filters grouped: { attribute: { id: value } } travels as attribute.{id}.
    [
      'nested records become dotted keys',
      { gameId: 'g1', attribute: { lvl: '30', rank: ['a', 'b'], none: null }, attributeMin: { power: 100 } },
      'gameId=g1&attribute.lvl=30&attribute.rank%5B%5D=a&attribute.rank%5B%5D=b&attributeMin.power=100',
    ],
    ['deeper records keep every segment', { a: { b: { c: false } } }, 'a.b.c=false'],
    ['an empty record sends nothing', { attribute: {}, attributeMax: {} }, ''],
  ])('%s', (_name, query, expected) => {
    expect(buildQuery(query)).toBe(expected)
  })
})
