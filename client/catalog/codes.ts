// Codes and initials from names, as the service makes them: Chinese characters give the initial of their pinyin
// (the most common reading of each character, so the preview here and the code the service stores agree), Latin
// letters are upper-cased, digits kept, the rest dropped (三角洲行动 → SJZXD, QQ登录 → QQDL).
import { match, pinyin } from 'pinyin-pro'

const FIRST_CJK = 0x3400
const LAST_CJK = 0x9fff

/** The upper-case pinyin initial of one character, or "" when it has none. */
export function pinyinInitial(char: string): string {
  const cp = char.codePointAt(0) ?? 0
  if (cp < FIRST_CJK || cp > LAST_CJK) return ''
  const first = pinyin(char, { pattern: 'first', toneType: 'none' })
  return /^[a-z]$/i.test(first) ? first.toUpperCase() : ''
}

/** The code the service generates for a name (before a digit is added on collision), at most `max` characters. */
export function codeFromName(name: string, max = 32): string {
  let out = ''
  for (const raw of name) {
    if (out.length >= max) break
    const cp = raw.codePointAt(0) ?? 0
    // Full-width letters and digits count as their ASCII forms.
    const char = cp >= 0xff10 && cp <= 0xff5a ? String.fromCodePoint(cp - 0xfee0) : raw
    if (/^[a-z]$/i.test(char)) out += char.toUpperCase()
    else if (/^[0-9]$/.test(char)) out += char
    else out += pinyinInitial(char)
  }
  return out
}

const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'

/**
 * The initial a game is filed under: the first letter A…Z whose pinyin matches the name from its first character,
 * else the name's first Latin letter, else "#".
 */
export function gameInitial(name: string): string {
  const trimmed = name.trim()
  if (trimmed === '') return '#'
  for (const letter of LETTERS) {
    const hit = match(trimmed, letter.toLowerCase())
    if (hit && hit[0] === 0) return letter
  }
  const latin = /[a-z]/i.exec(trimmed)
  return latin ? latin[0].toUpperCase() : '#'
}

/** Name or id containing the text, or the name matching it by full pinyin or initials. */
export function matchesGameSearch(game: { id: string; name: string }, text: string): boolean {
  const needle = text.trim().toLowerCase()
  if (needle === '') return true
  const name = game.name.toLowerCase()
  return name.includes(needle) || game.id.toLowerCase().includes(needle) || !!match(game.name, needle)
}
