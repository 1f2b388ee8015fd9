import { describe, expect, it } from 'vitest'
import { createMotionGate, REDUCED_MOTION_QUERY } from './motion'

// A page stand-in: focus, visibility and the reduced-motion setting can be changed and announced like a browser does.
function page({ focused = true, visible = true, reduced = false } = {}) {
  const win = new EventTarget()
  const doc = new EventTarget()
  const media = Object.assign(new EventTarget(), { matches: reduced, media: REDUCED_MOTION_QUERY })
  const state = { focused, visible }
  const fake = {
    window: Object.assign(win, { matchMedia: () => media as unknown as MediaQueryList }),
    document: Object.defineProperties(doc, {
      hasFocus: { value: () => state.focused },
      visibilityState: { get: () => (state.visible ? 'visible' : 'hidden') },
    }) as EventTarget & Pick<Document, 'hasFocus' | 'visibilityState'>,
  }
  return {
    options: fake,
    blur: () => ((state.focused = false), win.dispatchEvent(new Event('blur'))),
    focus: () => ((state.focused = true), win.dispatchEvent(new Event('focus'))),
    hide: () => ((state.visible = false), doc.dispatchEvent(new Event('visibilitychange'))),
    show: () => ((state.visible = true), doc.dispatchEvent(new Event('visibilitychange'))),
    reduce: (on: boolean) => ((media.matches = on), media.dispatchEvent(new Event('change'))),
  }
}

describe('the motion gate', () => {
  it.each([
    ['visible and focused', {}, true],
    ['without the focus', { focused: false }, false],
    ['hidden', { visible: false }, false],
    ['with reduced motion asked for', { reduced: true }, false],
  ])('starts closed unless the page is seen and wanted: %s', (_, start, expected) => {
    expect(createMotionGate(page(start).options).allowed.value).toBe(expected)
  })

  it('follows focus, visibility and the reduced-motion setting as they change, until stopped', () => {
    const p = page()
    const gate = createMotionGate(p.options)
    p.blur()
    expect(gate.allowed.value).toBe(false)
    p.focus()
    expect(gate.allowed.value).toBe(true)
    p.hide()
    expect(gate.allowed.value).toBe(false)
    p.show()
    expect(gate.allowed.value).toBe(true)
    p.reduce(true)
    expect(gate.allowed.value).toBe(false)
    p.reduce(false)
    expect(gate.allowed.value).toBe(true)
    gate.stop()
    p.blur()
    expect(gate.allowed.value).toBe(true)
  })
})
