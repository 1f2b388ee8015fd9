// Remembered sign-in names: a short list in the page's local storage, newest first, each entry with its own expiry.

export const REMEMBERED_ACCOUNTS_KEY = 'account-shop:remembered-account'
/** Fifteen days. */
export const REMEMBER_FOR_MS = 1_296_000_000
export const REMEMBERED_LIMIT = 5

export interface RememberedAccount {
  username: string
  /** Milliseconds since the epoch. */
  expires: number
}

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem' | 'removeItem'>

function usable(entry: unknown, now: number): entry is RememberedAccount {
  if (!entry || typeof entry !== 'object') return false
  const { username, expires } = entry as Record<string, unknown>
  return typeof username === 'string' && typeof expires === 'number' && Number.isFinite(expires) && expires > now
}

/** Reads the stored text: a single object counts as a one-entry list; unusable and expired entries are dropped. */
export function parseRemembered(stored: string | null, now: number): RememberedAccount[] {
  if (stored === null) return []
  let decoded: unknown
  try {
    decoded = JSON.parse(stored)
  } catch {
    return []
  }
  const entries = Array.isArray(decoded) ? decoded : [decoded]
  return entries
    .filter((entry) => usable(entry, now))
    .slice(0, REMEMBERED_LIMIT)
    .map(({ username, expires }) => ({ username, expires }))
}

/** Stores the list, or removes the key when it is empty. Storage that refuses is ignored. */
export function writeRemembered(storage: Storage | undefined, list: readonly RememberedAccount[]): void {
  try {
    if (!storage) return
    if (list.length === 0) storage.removeItem(REMEMBERED_ACCOUNTS_KEY)
    else storage.setItem(REMEMBERED_ACCOUNTS_KEY, JSON.stringify(list))
  } catch {
    // private mode, quota or a disabled storage: the names are simply not remembered
  }
}

/** Reads, prunes and writes the pruned list back, as the sign-in page does when it opens. */
export function loadRemembered(storage: Storage | undefined, now: number): RememberedAccount[] {
  let stored: string | null = null
  try {
    stored = storage?.getItem(REMEMBERED_ACCOUNTS_KEY) ?? null
  } catch {
    stored = null
  }
  const list = parseRemembered(stored, now)
  if (stored !== null) writeRemembered(storage, list)
  return list
}

/** The list after a successful sign-in: the name leaves its old place and, when remembered, goes first. */
export function afterSignIn(
  list: readonly RememberedAccount[],
  username: string,
  remember: boolean,
  now: number,
): RememberedAccount[] {
  const others = list.filter((entry) => entry.username !== username)
  const next = remember ? [{ username, expires: now + REMEMBER_FOR_MS }, ...others] : others
  return next.slice(0, REMEMBERED_LIMIT)
}

/**
 * Names offered under "最近登录" for what the user name field holds: all of them when it is empty or names one of
 * them exactly, otherwise those containing the trimmed input, ignoring case.
 */
export function suggestions(list: readonly RememberedAccount[], input: string): string[] {
  const names = list.map((entry) => entry.username)
  if (input === '' || names.includes(input)) return names
  const needle = input.trim().toLowerCase()
  return names.filter((name) => name.toLowerCase().includes(needle))
}

/** The page's local storage, when the page may use it. */
export function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined
  } catch {
    return undefined
  }
}
