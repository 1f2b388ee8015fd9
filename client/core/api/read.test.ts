import { describe, expect, it } from 'vitest'
import { createApiClient } from './client'
import { ApiError, INVALID_RESPONSE } from './errors'
import { z } from 'zod'
import { TOTAL_REQUIRED_MESSAGE, UNREADABLE_ANSWER, read, readAnswer } from './read'

const row = z.object({ id: z.string(), name: z.string() })

function invalid(run: () => unknown): ApiError {
  try {
    run()
  } catch (error) {
    expect(error).toBeInstanceOf(ApiError)
    expect((error as ApiError).code).toBe(INVALID_RESPONSE)
    expect((error as ApiError).status).toBe(0)
    return error as ApiError
  }
  throw new Error('the answer was read')
}

describe('reading an answer', () => {
  it('gives the reader’s value, without members it does not name', () => {
    expect(readAnswer(row, { id: 'a', name: '甲', secret: 'x' })).toEqual({ id: 'a', name: '甲' })
  })

  it('fails with the caller’s message, else a default, when the shape is wrong', () => {
    expect(invalid(() => readAnswer(row, { id: 1, name: '甲' }, '无法读取账号')).message).toBe('无法读取账号')
    expect(invalid(() => readAnswer(row, null)).message).toBe(UNREADABLE_ANSWER)
  })
})

describe('a paged answer', () => {
  const pageOfRows = read.page(row)

  it('reads items and total and lets further members through', () => {
    expect(readAnswer(pageOfRows, { items: [{ id: 'a', name: '甲' }], total: 31, sum: '12.50' })).toEqual({
      items: [{ id: 'a', name: '甲' }],
      total: 31,
      sum: '12.50',
    })
    expect(readAnswer(pageOfRows, { items: [], total: 0 }).total).toBe(0)
  })

  it.each<[string, unknown]>([
    ['missing', undefined],
    ['negative', -1],
    ['not a number', '31'],
    ['NaN', Number.NaN],
    ['infinite', Number.POSITIVE_INFINITY],
    ['null', null],
  ])('a total that is %s fails with the paging rule’s message', (_name, total) => {
    expect(invalid(() => readAnswer(pageOfRows, { items: [], total }, '无法读取账号')).message).toBe(
      TOTAL_REQUIRED_MESSAGE,
    )
  })

  it('a broken entry fails the whole page', () => {
    expect(invalid(() => readAnswer(pageOfRows, { items: [{ id: 'a' }], total: 1 }, '无法读取账号')).message).toBe(
      '无法读取账号',
    )
  })
})

describe('a list that keeps what reads', () => {
  it.each<[string, unknown, string[]]>([
    ['drops entries of another shape', [{ id: 'a', name: '甲' }, { id: 2 }, null, { id: 'c', name: '丙' }], ['a', 'c']],
    ['reads anything but a list as empty', { items: [] }, []],
    ['reads absence as empty', undefined, []],
  ])('%s', (_name, answer, ids) => {
    expect(readAnswer(read.entries(row), answer).map((entry) => entry.id)).toEqual(ids)
  })
})

describe('the client runs the reader a call names', () => {
  const json = (body: unknown) =>
    new Response(JSON.stringify(body), { headers: { 'Content-Type': 'application/json' } })

  function client(body: unknown) {
    const reported: unknown[] = []
    const instance = createApiClient({
      fetch: async () => json(body),
      reporter: { report: (error) => reported.push(error) },
    })
    return { instance, reported }
  }

  it('resolves with the read value', async () => {
    const { instance } = client({ id: 'a', name: '甲', extra: true })
    const value = await instance.get('/rows/a', { read: row })
    expect(value).toEqual({ id: 'a', name: '甲' })
  })

  it('rejects an unreadable answer as INVALID_RESPONSE and reports it like any failure, unless told not to', async () => {
    const loud = client({ id: 'a' })
    const error = await loud.instance.get('/rows/a', { read: row, unreadable: '无法读取账号' }).catch((e) => e)
    expect(error).toMatchObject({ code: INVALID_RESPONSE, message: '无法读取账号' })
    expect(loud.reported).toEqual([error])

    const quiet = client({ id: 'a' })
    await expect(quiet.instance.post('/rows', {}, { read: row, ignoreToast: true })).rejects.toMatchObject({
      code: INVALID_RESPONSE,
      message: UNREADABLE_ANSWER,
    })
    expect(quiet.reported).toEqual([])
  })
})
