import { describe, expect, it } from 'vitest'
import { notesTone, parseReleaseNotes } from './releaseNotes'

describe('release notes', () => {
  it('splits headings into sections of items, dropping empty lines and empty sections', () => {
    const body = ['开场说明', '', '## 新功能', '- 批量导入账号', '* 支持盼之店铺', '', '### 空标题段', '# 修复', '修复登录超时', '  - 缩进的条目  '].join('\n')
    expect(parseReleaseNotes(body)).toEqual([
      { title: '', tone: 'grey', items: ['开场说明'] },
      { title: '新功能', tone: 'brand', items: ['批量导入账号', '支持盼之店铺'] },
      { title: '修复', tone: 'green', items: ['修复登录超时', '缩进的条目'] },
    ])
  })

  it.each([
    ['#没有空格', [{ title: '', tone: 'grey', items: ['#没有空格'] }]],
    ['####### 七个井号', [{ title: '', tone: 'grey', items: ['####### 七个井号'] }]],
    ['###### 六个井号\n条目', [{ title: '六个井号', tone: 'grey', items: ['条目'] }]],
    ['- ', []],
    ['', []],
    ['\r\n# Fixes\r\n- one\r\n', [{ title: 'Fixes', tone: 'green', items: ['one'] }]],
    ['-no space', [{ title: '', tone: 'grey', items: ['-no space'] }]],
  ])('%j', (body, sections) => {
    expect(parseReleaseNotes(body)).toEqual(sections)
  })

  it.each([
    ['新功能', 'primary'],
    ['本次新增', 'primary'],
    ['Features', 'primary'],
    ['FEAT: export', 'primary'],
    ['体验优化', 'sky'],
    ['改进', 'sky'],
    ['Improvements', 'sky'],
    ['Perf', 'sky'],
    ['问题修复', 'green'],
    ['Bug fixes', 'green'],
    ['新增与修复', 'primary'],
    ['优化和修复', 'sky'],
    ['其他', 'muted'],
    ['Breaking changes', 'muted'],
  ])('title %s has the %s tone', (title, tone) => {
    expect(notesTone(title)).toBe(tone)
  })
})
