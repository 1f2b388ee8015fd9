// The global keyboard shortcuts: which action a key press means, and the rows of the shortcuts dialog.

export type ShortcutAction = 'search' | 'account-entry' | 'shortcuts'

export interface KeyPress {
  key: string
  code?: string
  metaKey: boolean
  ctrlKey: boolean
  altKey: boolean
  shiftKey: boolean
  isComposing?: boolean
  keyCode?: number
}

/** Command on Apple systems, Ctrl elsewhere. */
export function isApplePlatform(): boolean {
  if (typeof document !== 'undefined' && document.body?.dataset.platform === 'macos') return true
  if (typeof navigator === 'undefined') return false
  const platform =
    (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData?.platform ??
    navigator.platform ??
    ''
  return /mac|iphone|ipad/i.test(platform || navigator.userAgent)
}

const isKey = (press: KeyPress, letter: string, code: string) =>
  press.code === code || press.key.toLowerCase() === letter

/** The action of a key press, or none. Presses while an input method composes text never count. */
export function matchShortcut(press: KeyPress, apple: boolean): ShortcutAction | null {
  if (press.isComposing || press.keyCode === 229 || press.key === 'Process') return null
  const command = apple ? press.metaKey && !press.ctrlKey : press.ctrlKey && !press.metaKey
  if (command && !press.altKey && !press.shiftKey) {
    if (isKey(press, 'k', 'KeyK')) return 'search'
    if (isKey(press, '/', 'Slash')) return 'shortcuts'
  }
  // Option-N types a character on Apple keyboards, so the physical key decides.
  if (
    press.altKey &&
    !press.metaKey &&
    !press.ctrlKey &&
    !press.shiftKey &&
    (press.code === 'KeyN' || press.key.toLowerCase() === 'n')
  ) {
    return 'account-entry'
  }
  return null
}

export interface ShortcutRow {
  action: ShortcutAction
  keys: string[]
  title: string
  description: string
}

export function shortcutRows(apple: boolean, accountEntry: boolean): ShortcutRow[] {
  const command = apple ? 'Command' : 'Ctrl'
  const rows: ShortcutRow[] = [
    { action: 'search', keys: [command, 'K'], title: '快速搜索', description: '搜索页面、账号与功能' },
  ]
  if (accountEntry) {
    rows.push({
      action: 'account-entry',
      keys: [apple ? 'Option' : 'Alt', 'N'],
      title: '录入账号',
      description: '在任意页面打开录入弹窗，只填基础信息即可保存入库',
    })
  }
  rows.push({ action: 'shortcuts', keys: [command, '/'], title: '查看快捷键', description: '打开本页快捷键说明' })
  return rows
}
