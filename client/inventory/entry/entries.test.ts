import { describe, expect, it, vi } from 'vitest'
import {
  ACCOUNT_CREATED_EVENT,
  CONTINUOUS_KEY,
  announceCreated,
  appendEntry,
  freshList,
  readContinuous,
  represetEntry,
  saveEntries,
  saveMessages,
  type PendingEntry,
} from './entries'

let n = 0
const makeId = () => `id-${++n}`

describe('pending entries', () => {
  it('number in order, restart at 1 when fresh, and keep the key when an earlier account is copied in', () => {
    let list = freshList({}, makeId)
    list = appendEntry(list, { gameId: 'g' }, makeId)
    list = appendEntry(list, {}, makeId)
    expect(list.entries.map((e) => e.seq)).toEqual([1, 2, 3])
    const second = list.entries[1]
    const copied = represetEntry(list, second.id, { loginAccount: 'x' }, makeId).entries[1]
    expect(copied.seq).toBe(2)
    expect(copied.key).toBe(second.key)
    expect(copied.id).not.toBe(second.id)
    expect(freshList({}, makeId).entries[0].seq).toBe(1)
    expect(new Set(list.entries.map((e) => e.key)).size).toBe(3)
  })
})

describe('saving the pending entries', () => {
  const entries: PendingEntry[] = [1, 2, 3].map((seq) => ({ id: `e${seq}`, key: `k${seq}`, preset: {}, seq }))

  it('sends nothing while one entry is invalid', async () => {
    const create = vi.fn()
    const outcome = await saveEntries(entries, {
      collect: async (e) => (e.seq === 2 ? null : { seq: e.seq }),
      create,
      upload: async () => 0,
    })
    expect(outcome.invalid?.seq).toBe(2)
    expect(create).not.toHaveBeenCalled()
  })

  it('carries on past a failed create, keeping only that entry, and counts failed images', async () => {
    const keys: string[] = []
    const outcome = await saveEntries(entries, {
      collect: async (e) => ({ seq: e.seq }),
      create: async (e) => {
        keys.push(e.key)
        if (e.seq === 2) throw new Error('refused')
        return `acc-${e.seq}`
      },
      upload: async (e) => (e.seq === 3 ? 2 : 0),
    })
    expect(keys).toEqual(['k1', 'k2', 'k3'])
    expect(outcome.savedIds).toEqual(['acc-1', 'acc-3'])
    expect(outcome.failed.map((e) => e.seq)).toEqual([2])
    expect(saveMessages(outcome)).toEqual({
      warning: '已保存 2 个账号，1 个保存失败，请修改后重试',
      images: '账号已保存，2 张图片上传失败，可在账号详情补传',
    })
  })

  it('raises account-created once per saved id', () => {
    const target = new EventTarget()
    const seen: string[] = []
    target.addEventListener(ACCOUNT_CREATED_EVENT, (e) => seen.push((e as CustomEvent<{ id: string }>).detail.id))
    announceCreated(['a', 'b'], target)
    expect(seen).toEqual(['a', 'b'])
  })

  it.each<[string | null, boolean]>([
    [null, true],
    ['true', true],
    ['false', false],
  ])('continuous creation remembered as %s reads %s', (stored, expected) => {
    expect(readContinuous({ getItem: (key) => (key === CONTINUOUS_KEY ? stored : null) })).toBe(expected)
  })
})
