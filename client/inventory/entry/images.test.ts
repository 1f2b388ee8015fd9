import { describe, expect, it } from 'vitest'
import { IMAGE_MESSAGES, MAX_IMAGE_BYTES, prepareImage, scaledSize, type ImageCodec } from './images'

function codec(sizes: number[], options: { decodes?: boolean } = {}) {
  const qualities: number[] = []
  const drawn: [number, number][] = []
  const c: ImageCodec = {
    decode: async () => {
      if (options.decodes === false) throw new Error('no')
      return {
        width: 4000,
        height: 3000,
        draw: async (w, h) => {
          drawn.push([w, h])
          return {
            toJpeg: async (quality) => {
              qualities.push(quality)
              return new Blob([new Uint8Array(sizes.shift() ?? 0)])
            },
          }
        },
      }
    },
    readBase64: async () => 'QUJD',
  }
  return { c, qualities, drawn }
}

const file = (type: string, size: number) => new File([new Uint8Array(size)], 'shot', { type })

describe('preparing an image', () => {
  it('sends PNG, JPEG and WebP within 5 MiB as they are', async () => {
    const { c, qualities } = codec([])
    const out = await prepareImage(file('image/webp', MAX_IMAGE_BYTES), c)
    expect(out).toMatchObject({ mimeType: 'image/webp', data: 'QUJD', url: 'data:image/webp;base64,QUJD' })
    expect(qualities).toEqual([])
  })

  it('re-encodes a larger or other file as JPEG within 2560 px, lowering the quality once', async () => {
    const { c, qualities, drawn } = codec([MAX_IMAGE_BYTES + 1, 1000])
    const out = await prepareImage(file('image/png', MAX_IMAGE_BYTES + 1), c)
    expect(out.mimeType).toBe('image/jpeg')
    expect(qualities).toEqual([0.88, 0.7])
    expect(drawn).toEqual([[2560, 1920]])
  })

  it.each<[string, ReturnType<typeof codec>, string]>([
    ['still too large at 0.7', codec([MAX_IMAGE_BYTES + 1, MAX_IMAGE_BYTES + 1]), IMAGE_MESSAGES.tooLarge],
    ['not decodable', codec([], { decodes: false }), IMAGE_MESSAGES.unreadable],
  ])('refuses a file %s', async (_name, { c }, message) => {
    await expect(prepareImage(file('image/heic', 10), c)).rejects.toThrow(message)
  })

  it('never enlarges', () => {
    expect(scaledSize(800, 600)).toEqual({ width: 800, height: 600 })
    expect(scaledSize(1000, 5120)).toEqual({ width: 500, height: 2560 })
  })
})
