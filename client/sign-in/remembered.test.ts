import { describe, expect, it } from 'vitest'
import {
  afterSignIn,
  loadRemembered,
  parseRemembered,
  REMEMBER_FOR_MS,
  REMEMBERED_ACCOUNTS_KEY,
  suggestions,
  writeRemembered,
  type RememberedAccount,
} from './remembered'

const NOW = 1_800_000_000_000
const later = NOW + 1000
const entry = (username: string, expires = later): RememberedAccount => ({ username, expires })

/** A storage with the same surface as the page's, so tests see exactly what is written and removed. */
function memoryStorage(initial?: string) {
  const data = new Map<string, string>()
  if (initial !== undefined) data.set(REMEMBERED_ACCOUNTS_KEY, initial)
  return {
    data,
    getItem: (key: string) => data.get(key) ?? null,
    setItem: (key: string, value: string) => void data.set(key, value),
    removeItem: (key: string) => void data.delete(key),
  }
}

describe('reading the stored list', () => {
  it.each<[string, string | null, string[]]>([
    ['nothing stored', null, []],
    ['not JSON', '{oops', []],
    ['a single object counts as a one-entry list', JSON.stringify(entry('solo')), ['solo']],
    ['a list keeps its order', JSON.stringify([entry('b'), entry('a')]), ['b', 'a']],
    ['an expired entry is dropped', JSON.stringify([entry('old', NOW - 1), entry('new')]), ['new']],
    ['an entry expiring right now is dropped', JSON.stringify([entry('edge', NOW)]), []],
    [
      'entries of the wrong shape are dropped',
      JSON.stringify([
        { username: 7, expires: later },
        { username: 'x', expires: String(later) },
        { username: 'ok', expires: later },
        null,
        'text',
      ]),
      ['ok'],
    ],
    ['a JSON scalar', '42', []],
    [
      'more than five are cut to five',
      JSON.stringify(['a', 'b', 'c', 'd', 'e', 'f'].map((n) => entry(n))),
      ['a', 'b', 'c', 'd', 'e'],
    ],
  ])('%s', (_name, stored, names) => {
    expect(parseRemembered(stored, NOW).map((e) => e.username)).toEqual(names)
  })

  it('writes the pruned list back, and removes the key when nothing is left', () => {
    const mixed = memoryStorage(JSON.stringify([entry('gone', NOW - 5), entry('kept'), { username: 1 }]))
    expect(loadRemembered(mixed, NOW)).toEqual([entry('kept')])
    expect(JSON.parse(mixed.data.get(REMEMBERED_ACCOUNTS_KEY)!)).toEqual([entry('kept')])

    const stale = memoryStorage(JSON.stringify([entry('gone', NOW - 5)]))
    expect(loadRemembered(stale, NOW)).toEqual([])
    expect(stale.data.has(REMEMBERED_ACCOUNTS_KEY)).toBe(false)
  })

  it('ignores a storage that throws', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied')
      },
      setItem: () => {
        throw new Error('denied')
      },
      removeItem: () => {
        throw new Error('denied')
      },
    }
    expect(loadRemembered(broken, NOW)).toEqual([])
    expect(() => writeRemembered(broken, [entry('a')])).not.toThrow()
  })
})

describe('after a successful sign-in', () => {
  it('six remembered sign-ins under six names keep the last five, newest first', () => {
    let list: RememberedAccount[] = []
    ;['u1', 'u2', 'u3', 'u4', 'u5', 'u6'].forEach((name, index) => {
      list = afterSignIn(list, name, true, NOW + index)
    })
    expect(list.map((e) => e.username)).toEqual(['u6', 'u5', 'u4', 'u3', 'u2'])
    expect(list[0].expires).toBe(NOW + 5 + REMEMBER_FOR_MS)
  })

  it.each<[string, boolean, string[]]>([
    ['remembering again moves the name first and renews it', true, ['b', 'a', 'c']],
    ['signing in with remember off removes the name', false, ['a', 'c']],
  ])('%s', (_name, remember, names) => {
    const list = afterSignIn([entry('a'), entry('b'), entry('c')], 'b', remember, NOW)
    expect(list.map((e) => e.username)).toEqual(names)
    if (remember) expect(list[0].expires).toBe(NOW + REMEMBER_FOR_MS)
  })

  it('names are told apart by case', () => {
    expect(afterSignIn([entry('Admin')], 'admin', false, NOW).map((e) => e.username)).toEqual(['Admin'])
  })

  it('an empty result removes the key', () => {
    const storage = memoryStorage(JSON.stringify([entry('a')]))
    writeRemembered(storage, afterSignIn([entry('a')], 'a', false, NOW))
    expect(storage.data.has(REMEMBERED_ACCOUNTS_KEY)).toBe(false)
  })
})

describe('suggestions', () => {
  const list = [entry('ADmin01'), entry('operator'), entry('cashier')]

  it.each<[string, string, string[]]>([
    ['an empty field shows every name', '', ['ADmin01', 'operator', 'cashier']],
    ['lower-case "ad" matches the name with "AD" only', 'ad', ['ADmin01']],
    ['an exact name shows every name', 'operator', ['ADmin01', 'operator', 'cashier']],
    ['input is trimmed and compared without case', '  ATOR ', ['operator']],
    ['a shared part matches several', 'i', ['ADmin01', 'cashier']],
    ['nothing matching shows nothing', 'zzz', []],
    ['an exact name in another case is only a match', 'OPERATOR', ['operator']],
  ])('%s', (_name, input, names) => {
    expect(suggestions(list, input)).toEqual(names)
  })
})
