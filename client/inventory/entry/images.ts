// Images as the service takes them: PNG, JPEG or WebP of at most 5,242,880 bytes go as they are; anything else,
// or a larger file, is decoded, scaled so its longer side is at most 2560 px, drawn on white and re-encoded as
// JPEG (quality 0.88, then 0.7). The browser pieces come in through `ImageCodec`, so tests pass their own.

export const MAX_IMAGE_BYTES = 5_242_880
export const MAX_SIDE = 2560
export const SENT_AS_IS = ['image/png', 'image/jpeg', 'image/webp']
export const ACCEPTED_FILES = 'image/png,image/jpeg,image/webp,image/heic,image/heif'

export const IMAGE_MESSAGES = {
  tooLarge: '图片过大，请裁剪后再上传',
  unreadable: '图片无法读取',
  encodeFailed: '图片转换失败',
} as const

export interface PreparedImage {
  /** Base64 without the data-URL prefix. */
  data: string
  mimeType: string
  /** A data URL for the thumbnail. */
  url: string
  name: string
}

export interface ImageCodec {
  /** The picture's pixel size, or a failure when it cannot be decoded. */
  decode(
    file: Blob,
  ): Promise<{ width: number; height: number; draw: (width: number, height: number) => Promise<CanvasLike> }>
  readBase64(blob: Blob): Promise<string>
}

export interface CanvasLike {
  toJpeg(quality: number): Promise<Blob | null>
}

export class ImageError extends Error {}

export function scaledSize(width: number, height: number, maxSide = MAX_SIDE): { width: number; height: number } {
  const longer = Math.max(width, height)
  if (longer <= maxSide) return { width, height }
  const factor = maxSide / longer
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)) }
}

export async function prepareImage(file: File, codec: ImageCodec = browserCodec): Promise<PreparedImage> {
  if (SENT_AS_IS.includes(file.type) && file.size <= MAX_IMAGE_BYTES) {
    const data = await codec.readBase64(file).catch(() => {
      throw new ImageError(IMAGE_MESSAGES.unreadable)
    })
    return { data, mimeType: file.type, url: `data:${file.type};base64,${data}`, name: file.name }
  }
  const picture = await codec.decode(file).catch(() => {
    throw new ImageError(IMAGE_MESSAGES.unreadable)
  })
  const size = scaledSize(picture.width, picture.height)
  let blob: Blob | null = null
  try {
    const canvas = await picture.draw(size.width, size.height)
    for (const quality of [0.88, 0.7]) {
      blob = await canvas.toJpeg(quality)
      if (!blob) throw new ImageError(IMAGE_MESSAGES.encodeFailed)
      if (blob.size <= MAX_IMAGE_BYTES) break
    }
  } catch (error) {
    throw error instanceof ImageError ? error : new ImageError(IMAGE_MESSAGES.encodeFailed)
  }
  if (!blob || blob.size > MAX_IMAGE_BYTES) throw new ImageError(IMAGE_MESSAGES.tooLarge)
  const data = await codec.readBase64(blob)
  return { data, mimeType: 'image/jpeg', url: `data:image/jpeg;base64,${data}`, name: file.name }
}

const browserCodec: ImageCodec = {
  async decode(file) {
    const bitmap = await createImageBitmap(file)
    return {
      width: bitmap.width,
      height: bitmap.height,
      async draw(width, height) {
        const canvas = document.createElement('canvas')
        canvas.width = width
        canvas.height = height
        const context = canvas.getContext('2d')
        if (!context) throw new ImageError(IMAGE_MESSAGES.encodeFailed)
        context.fillStyle = '#ffffff'
        context.fillRect(0, 0, width, height)
        context.drawImage(bitmap, 0, 0, width, height)
        return { toJpeg: (quality) => new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality)) }
      },
    }
  },
  readBase64(blob) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader()
      reader.onload = () => {
        const url = String(reader.result)
        resolve(url.slice(url.indexOf(',') + 1))
      }
      reader.onerror = () => reject(reader.error)
      reader.readAsDataURL(blob)
    })
  },
}

/** Image files among dropped or pasted items. */
export function imageFiles(list: FileList | readonly File[] | null | undefined): File[] {
  return Array.from(list ?? []).filter((f) => f.type.startsWith('image/'))
}
