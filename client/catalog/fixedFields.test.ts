import { describe, expect, it } from 'vitest'
import { applyVendorRule, effectiveField, effectiveSettings, toggleSetting } from './fixedFields'

describe('fixed account fields', () => {
  it.each([
    ['uid', {}, false, true],
    ['password', {}, true, true],
    ['rebindAt', {}, false, false],
    ['rebindAt', { rebindAt: { visible: true } }, false, true],
    ['rebindAt', { rebindAt: { required: true } }, false, false],
    ['negotiable', { negotiable: { required: true, visible: false } }, false, false],
    ['uid', { uid: { required: true, visible: false } }, true, true],
    ['password', { password: { visible: false } }, true, true],
    ['password', { password: { required: false, visible: false } }, false, false],
    ['level', { level: { required: true } }, false, true],
  ])('%s with %j: required %s, shown %s', (key, settings, required, shown) => {
    expect(effectiveField(settings, key)).toEqual({ required, shown })
  })

  it('the table starts from every key and keeps its two boxes consistent', () => {
    const start = effectiveSettings({})
    expect(Object.keys(start)).toHaveLength(17)
    const required = toggleSetting(start, 'boundPhone', 'required', true)
    expect(required.boundPhone).toEqual({ required: true, visible: true })
    const hidden = toggleSetting(required, 'boundPhone', 'visible', false)
    expect(hidden.boundPhone).toEqual({ required: false, visible: false })
    expect(hidden.password).toEqual(start.password)
  })

  it('a vendor of 网易 makes UID required; changing away restores the default', () => {
    const start = effectiveSettings({})
    const netease = applyVendorRule(start, '', ' 网易 ')
    expect(netease.uid).toEqual({ required: true, visible: true })
    expect(applyVendorRule(netease, '网易', '网易游戏').uid).toEqual({ required: false, visible: true })
    expect(applyVendorRule(start, '米哈游', '腾讯')).toBe(start)
  })
})
