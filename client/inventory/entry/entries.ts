// The pending entries of the entry dialog and how saving them goes: every entry is checked before anything is
// sent, then each is created under its own idempotency key (kept across retries), its images uploaded one by one,
// and a failed create keeps that entry for another try while the others carry on.
import type { AccountPreset } from './fields'

export interface PendingEntry {
  id: string
  /** The idempotency key of its create call: made once, reused whenever this entry is saved again. */
  key: string
  preset: AccountPreset
  /** 1, 2, … in order of creation; restarts at 1 whenever the dialog is reset. */
  seq: number
}

export interface EntryList {
  entries: PendingEntry[]
  nextSeq: number
}

export type MakeId = () => string
const uuid: MakeId = () => crypto.randomUUID()

export function freshList(preset: AccountPreset = {}, makeId: MakeId = uuid): EntryList {
  return { entries: [{ id: makeId(), key: makeId(), preset, seq: 1 }], nextSeq: 2 }
}

export function appendEntry(list: EntryList, preset: AccountPreset, makeId: MakeId = uuid): EntryList {
  const entry = { id: makeId(), key: makeId(), preset, seq: list.nextSeq }
  return { entries: [...list.entries, entry], nextSeq: list.nextSeq + 1 }
}

/** Replaces an entry's preset (copying from an earlier account): its number in the tabs stays, and so does its key. */
export function represetEntry(list: EntryList, id: string, preset: AccountPreset, makeId: MakeId = uuid): EntryList {
  return {
    ...list,
    // A new id remounts its form with the preset; the key stays, since nothing of it was saved yet.
    entries: list.entries.map((e) => (e.id === id ? { ...e, id: makeId(), preset } : e)),
  }
}

export function removeEntry(list: EntryList, id: string): EntryList {
  return { ...list, entries: list.entries.filter((e) => e.id !== id) }
}

/** The game, type and server a new entry takes over ("添加账号", and the fresh entry of continuous mode). */
export interface Snapshot {
  gameId: string
  accountType: string
  serverId: string
}
export const presetOfSnapshot = (s: Snapshot | undefined): AccountPreset =>
  s ? { gameId: s.gameId, accountType: s.accountType, serverId: s.serverId } : {}

export interface SaveSteps<Body> {
  /** Validates an entry's form: its body, or null when it has errors. */
  collect(entry: PendingEntry): Promise<Body | null>
  /** Creates the account (throws on failure, after showing it). */
  create(entry: PendingEntry, body: Body): Promise<string>
  /** Uploads the entry's pending images one by one; resolves with how many failed. */
  upload(entry: PendingEntry, accountId: string): Promise<number>
}

export interface SaveOutcome {
  /** The first invalid entry when nothing was sent. */
  invalid: PendingEntry | null
  savedIds: string[]
  /** The entries saved, removed from the dialog. */
  saved: PendingEntry[]
  failed: PendingEntry[]
  failedImages: number
}

export async function saveEntries<Body>(
  entries: readonly PendingEntry[],
  steps: SaveSteps<Body>,
): Promise<SaveOutcome> {
  const outcome: SaveOutcome = { invalid: null, savedIds: [], saved: [], failed: [], failedImages: 0 }
  const bodies: Body[] = []
  for (const entry of entries) {
    const body = await steps.collect(entry)
    if (body === null) {
      outcome.invalid = entry
      return outcome
    }
    bodies.push(body)
  }
  for (const [index, entry] of entries.entries()) {
    let id: string
    try {
      id = await steps.create(entry, bodies[index])
    } catch {
      outcome.failed.push(entry)
      continue
    }
    outcome.savedIds.push(id)
    outcome.saved.push(entry)
    outcome.failedImages += await steps.upload(entry, id)
  }
  return outcome
}

/** The messages after a save: partial failure, failed images. */
export function saveMessages(outcome: SaveOutcome): { warning: string | null; images: string | null } {
  const warning =
    outcome.failed.length > 0 && outcome.saved.length > 0
      ? `已保存 ${outcome.saved.length} 个账号，${outcome.failed.length} 个保存失败，请修改后重试`
      : null
  const images =
    outcome.failedImages > 0 ? `账号已保存，${outcome.failedImages} 张图片上传失败，可在账号详情补传` : null
  return { warning, images }
}

/** The intake check waits this long after the game or the login account last changed. */
export const INTAKE_DELAY_MS = 400

export const CONTINUOUS_KEY = 'account-entry-continuous'

export function readContinuous(storage: Pick<Storage, 'getItem'> | undefined = globalThis.localStorage): boolean {
  try {
    return storage?.getItem(CONTINUOUS_KEY) !== 'false'
  } catch {
    return true
  }
}
export function writeContinuous(on: boolean, storage: Pick<Storage, 'setItem'> | undefined = globalThis.localStorage) {
  try {
    storage?.setItem(CONTINUOUS_KEY, on ? 'true' : 'false')
  } catch {
    // private mode: the switch works for this session only
  }
}

/** The client-wide event the account list reloads on; raised once per saved account with its id. */
export const ACCOUNT_CREATED_EVENT = 'account-created'
/** Raised by pages (the /account-entry page, buttons elsewhere) to open the entry dialog. */
export const OPEN_ACCOUNT_ENTRY_EVENT = 'account-entry:open'
/** Raised by the workspace layout on Alt+N. */
export const ACCOUNT_ENTRY_SHORTCUT_EVENT = 'account-entry:shortcut'

export function announceCreated(ids: readonly string[], target: EventTarget = window) {
  for (const id of ids) target.dispatchEvent(new CustomEvent(ACCOUNT_CREATED_EVENT, { detail: { id } }))
}
