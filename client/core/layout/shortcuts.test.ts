import { describe, expect, it } from 'vitest'
import { matchShortcut, shortcutRows, type KeyPress } from './shortcuts'

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  code: mods.code,
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
})

describe('shortcut matching', () => {
  it.each([
    ['Ctrl-K elsewhere', press('k', { ctrlKey: true }), false, 'search'],
    ['Ctrl-K with caps lock', press('K', { ctrlKey: true }), false, 'search'],
    ['Command-K on Apple systems', press('k', { metaKey: true }), true, 'search'],
    ['Ctrl-K on Apple systems', press('k', { ctrlKey: true }), true, null],
    ['Command-K elsewhere', press('k', { metaKey: true }), false, null],
    ['Ctrl-Shift-K', press('K', { ctrlKey: true, shiftKey: true }), false, null],
    ['Ctrl-Alt-K', press('k', { ctrlKey: true, altKey: true }), false, null],
    ['K alone', press('k'), false, null],
    ['Ctrl-K on another keyboard layout', press('л', { ctrlKey: true, code: 'KeyK' }), false, 'search'],
    ['Ctrl-/', press('/', { ctrlKey: true, code: 'Slash' }), false, 'shortcuts'],
    ['Command-/', press('/', { metaKey: true }), true, 'shortcuts'],
    ['Alt-N', press('n', { altKey: true, code: 'KeyN' }), false, 'account-entry'],
    ['Option-N, which types a character', press('˜', { altKey: true, code: 'KeyN' }), true, 'account-entry'],
    ['Alt-Shift-N', press('N', { altKey: true, shiftKey: true, code: 'KeyN' }), false, null],
    ['Ctrl-K while composing', press('k', { ctrlKey: true, isComposing: true }), false, null],
    ['Ctrl-K reported as an input-method key', press('Process', { ctrlKey: true, keyCode: 229 }), false, null],
    ['Alt-N while composing', press('n', { altKey: true, code: 'KeyN', isComposing: true }), false, null],
  ])('%s', (_name, event, apple, action) => {
    expect(matchShortcut(event, apple)).toBe(action)
  })
})

describe('shortcut rows', () => {
  it('shows the account entry row only when it applies, with keys per system', () => {
    expect(shortcutRows(false, true).map((row) => row.keys.join('+'))).toEqual(['Ctrl+K', 'Alt+N', 'Ctrl+/'])
    expect(shortcutRows(true, false).map((row) => row.keys.join('+'))).toEqual(['Command+K', 'Command+/'])
  })
})
