import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { codeFromName, gameInitial, matchesGameSearch, pinyinInitial } from './codes'

// The service's table of initials, generated from the same library by service/src/catalog/make_pinyin_initials.mjs.
function serviceTable(): { first: number; initials: string } {
  const text = readFileSync(join(__dirname, '../../service/src/catalog/pinyin_initials.inc'), 'utf8')
  const first = Number(/kPinyinFirst = (0x[0-9A-F]+)/.exec(text)?.[1])
  const body = text.slice(text.indexOf('kPinyinInitials[] ='))
  const initials = [...body.matchAll(/"([A-Z-]*)"/g)].map((m) => m[1]).join('')
  return { first, initials }
}

describe('codes from names', () => {
  it('agree with the table the service generates codes from, character by character', () => {
    const { first, initials } = serviceTable()
    expect(initials.length).toBe(0x9fff - first + 1)
    const differing: string[] = []
    for (let i = 0; i < initials.length; i++) {
      const char = String.fromCodePoint(first + i)
      const mine = pinyinInitial(char) || '-'
      if (mine !== initials[i]) differing.push(`${char} ${mine} ${initials[i]}`)
    }
    expect(differing.slice(0, 10)).toEqual([])
  })

  it.each([
    ['三角洲行动', 32, 'SJZXD'],
    ['QQ登录', 16, 'QQDL'],
    ['ＱＱ飞车２', 16, 'QQFC2'],
    ['王者荣耀 - 安卓', 16, 'WZRYAZ'],
    ['穿越火线：枪战王者', 4, 'CYHX'],
    ['😀', 16, ''],
  ])('%s → %s', (name, max, code) => {
    expect(codeFromName(name, max)).toBe(code)
  })
})

describe('game initials and search', () => {
  it.each([
    ['三角洲行动', 'S'],
    ['原神', 'Y'],
    ['长安幻想', 'C'],
    ['QQ飞车', 'Q'],
    [' 王者荣耀', 'W'],
    ['2048', '#'],
    ['7日之都', '#'],
    ['3A大作 Deluxe', 'A'],
    ['', '#'],
  ])('%s is filed under %s', (name, initial) => {
    expect(gameInitial(name)).toBe(initial)
  })

  it.each([
    ['sjz', true],
    ['SANJIAO', true],
    ['行动', true],
    ['g12', true],
    ['xd', true],
    ['wz', false],
  ])('searching %s', (text, found) => {
    expect(matchesGameSearch({ id: 'G12', name: '三角洲行动' }, text)).toBe(found)
  })
})
