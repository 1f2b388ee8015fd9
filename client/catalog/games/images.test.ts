import { describe, expect, it } from 'vitest'
import { COVER_RULE, ICON_RULE, pickProblem, useImagePick } from './images'

describe('picking images', () => {
  it.each([
    ['a PNG icon at the limit', ICON_RULE, 'image/png', 2_097_152, null],
    ['an icon one byte over', ICON_RULE, 'image/png', 2_097_153, '请选择2MiB以内的PNG或JPEG图片'],
    ['a WebP icon', ICON_RULE, 'image/webp', 10, '请选择2MiB以内的PNG或JPEG图片'],
    ['a cover of exactly 5 MiB', COVER_RULE, 'image/webp', 5_242_880, null],
    ['a cover one byte over', COVER_RULE, 'image/jpeg', 5_242_881, '图片超过5MiB，无法上传'],
    ['a GIF cover', COVER_RULE, 'image/gif', 10, '请选择PNG、JPEG或WebP图片'],
  ])('%s', (_, rule, type, size, message) => {
    expect(pickProblem({ type, size }, rule)).toBe(message)
  })

  function deferred() {
    let resolve!: (url: string) => void
    let reject!: (error: Error) => void
    const promise = new Promise<string>((res, rej) => ((resolve = res), (reject = rej)))
    return { promise, resolve, reject }
  }
  const file = (type = 'image/png') => new File(['x'], 'a', { type })

  it('a read that finishes after the image was removed or the editor reopened is dropped', async () => {
    const reads = [deferred(), deferred()]
    let n = 0
    const reported: string[] = []
    const icon = useImagePick(
      ICON_RULE,
      (m) => reported.push(m),
      () => reads[n++].promise,
    )
    const first = icon.pick(file())
    icon.remove()
    reads[0].resolve('data:first')
    await first
    expect(icon.url.value).toBe('')

    const second = icon.pick(file())
    icon.reset('/api/v1/catalog/images/x')
    reads[1].reject(new Error('gone'))
    await second
    expect(icon.url.value).toBe('/api/v1/catalog/images/x')
    expect(reported).toEqual([])
  })

  it('a cover read blocks a second pick; a failed read is reported', async () => {
    const reads = [deferred(), deferred()]
    let n = 0
    const reported: string[] = []
    const cover = useImagePick(
      COVER_RULE,
      (m) => reported.push(m),
      () => reads[n++].promise,
    )
    const first = cover.pick(file('image/webp'))
    await cover.pick(file('image/webp'))
    expect(n).toBe(1)
    reads[0].reject(new Error('broken'))
    await first
    expect(reported).toEqual(['无法读取图片'])
    await cover.pick(file('image/gif'))
    expect(reported).toEqual(['无法读取图片', '请选择PNG、JPEG或WebP图片'])
  })
})
