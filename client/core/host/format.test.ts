import { describe, expect, it } from 'vitest'
import { isRequiredUpdate, majorVersion, megabytes, releaseDate } from './format'

describe('the required-update rule', () => {
  it.each([
    ['0.0.1-alpha.1', '0.2.0', false],
    ['0.9.0', '1.0.0', true],
    ['v0.9.0', 'V1.0.0', true],
    ['1.2.3', '1.9.9', false],
    ['2.0.0', '1.0.0', false],
    ['9.0.0', '10.0.0', true],
    ['', '1.0.0', false],
    ['0.1.0', 'next', false],
  ])('%s → %s required: %s', (current, offered, required) => {
    expect(isRequiredUpdate(current, offered)).toBe(required)
  })

  it('reads the leading integer after one v', () => {
    expect(majorVersion('v12.1')).toBe(12)
    expect(majorVersion('vv1.0.0')).toBeNull()
  })
})

describe('card figures', () => {
  it.each([
    [0, '0.0'],
    [1048576, '1.0'],
    [1572864, '1.5'],
    [10 * 1048576 - 1, '10.0'],
    [52428, '0.0'],
    [104858, '0.1'],
  ])('%i bytes are %s MB', (bytes, text) => {
    expect(megabytes(bytes)).toBe(text)
  })

  it('shows dates in the Chinese format and other text as it is', () => {
    expect(releaseDate('2026-12-20T08:00:00Z')).toBe(new Date('2026-12-20T08:00:00Z').toLocaleDateString('zh-CN'))
    expect(releaseDate('2026-12-20T08:00:00Z')).toMatch(/^2026\/12\/2[01]$/)
    expect(releaseDate('下周二')).toBe('下周二')
  })
})
