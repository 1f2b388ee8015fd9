import { describe, expect, it } from 'vitest'
import { accountTypeProblems } from './accountTypes'

const row = (key: number, name: string, code = '') => ({ key, name, code, enabled: true })

describe('account-type rows', () => {
  it.each([
    ['fine rows', [row(1, '安卓QQ', 'AQQ'), row(2, '苹果QQ')], {}, false],
    ['a blank name', [row(1, '  ')], { 1: { name: '请填写名称' } }, false],
    ['a long name', [row(1, 'a'.repeat(33))], { 1: { name: '最多 32 个字' } }, false],
    [
      'a lower-case code',
      [row(1, '安卓', 'aqq')],
      { 1: { code: '编码为 1～16 位大写字母或数字，留空自动生成' } },
      false,
    ],
    [
      'a code of 17',
      [row(1, '安卓', 'A'.repeat(17))],
      { 1: { code: '编码为 1～16 位大写字母或数字，留空自动生成' } },
      false,
    ],
    ['names repeated after trimming', [row(1, '安卓QQ'), row(2, ' 安卓QQ ')], {}, true],
  ])('%s', (_, rows, problems, repeated) => {
    expect(accountTypeProblems(rows)).toEqual({ rows: problems, repeated })
  })
})
