// Getting a picked, dropped or pasted file ready for the screenshot call: PNG, JPEG and WebP files within the
// service's limit go as they are; anything else, or anything larger, is decoded, scaled down to a longer side of
// 2560 px, drawn on white and sent as JPEG, at quality 0.88 and then 0.7 if still too large.
export const MAX_IMAGE_BYTES = 5_242_880
export const MAX_SIDE = 2560
export const ACCEPTED_TYPES = ['image/png', 'image/jpeg', 'image/webp'] as const
/** What the file picker offers. */
export const PICKER_ACCEPT = 'image/png,image/jpeg,image/webp,image/heic,image/heif,.heic,.heif'

export const IMAGE_MESSAGES = {
  tooLarge: '图片过大，请裁剪后再上传',
  unreadable: '图片无法读取',
  encodeFailed: '图片转换失败',
} as const

export interface PreparedImage {
  data: string
  mimeType: string
}

export class ImageProblem extends Error {}

/** The pieces of a browser this needs; tests pass their own. */
export interface ImageCodec {
  decode(file: Blob): Promise<{ width: number; height: number; source: CanvasImageSource } | null>
  /** Draws the picture at the size on white and encodes it as JPEG; null when the browser cannot. */
  encodeJpeg(source: CanvasImageSource, width: number, height: number, quality: number): Promise<Blob | null>
}

export const isImageFile = (file: File) => file.type.startsWith('image/') || /\.(heic|heif)$/i.test(file.name)

/** The size that fits MAX_SIDE on the longer side; pictures are never enlarged. */
export function scaledSize(width: number, height: number): { width: number; height: number } {
  const longer = Math.max(width, height)
  if (longer <= MAX_SIDE) return { width, height }
  const factor = MAX_SIDE / longer
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)) }
}

async function base64Of(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer())
  let binary = ''
  const chunk = 0x8000
  for (let i = 0; i < bytes.length; i += chunk) binary += String.fromCharCode(...bytes.subarray(i, i + chunk))
  return btoa(binary)
}

export async function prepareImage(file: Blob, codec: ImageCodec = browserCodec): Promise<PreparedImage> {
  if ((ACCEPTED_TYPES as readonly string[]).includes(file.type) && file.size <= MAX_IMAGE_BYTES)
    return { data: await base64Of(file), mimeType: file.type }
  const picture = await codec.decode(file)
  if (!picture) throw new ImageProblem(IMAGE_MESSAGES.unreadable)
  const size = scaledSize(picture.width, picture.height)
  for (const quality of [0.88, 0.7]) {
    const encoded = await codec.encodeJpeg(picture.source, size.width, size.height, quality)
    if (!encoded) throw new ImageProblem(IMAGE_MESSAGES.encodeFailed)
    if (encoded.size <= MAX_IMAGE_BYTES) return { data: await base64Of(encoded), mimeType: 'image/jpeg' }
  }
  throw new ImageProblem(IMAGE_MESSAGES.tooLarge)
}

export const browserCodec: ImageCodec = {
  async decode(file) {
    try {
      const bitmap = await createImageBitmap(file)
      return { width: bitmap.width, height: bitmap.height, source: bitmap }
    } catch {
      return null
    }
  },
  encodeJpeg(source, width, height, quality) {
    const canvas = document.createElement('canvas')
    canvas.width = width
    canvas.height = height
    const context = canvas.getContext('2d')
    if (!context) return Promise.resolve(null)
    context.fillStyle = '#ffffff'
    context.fillRect(0, 0, width, height)
    context.drawImage(source, 0, 0, width, height)
    return new Promise((done) => canvas.toBlob((blob) => done(blob), 'image/jpeg', quality))
  },
}

/** The image as a PNG blob for the clipboard (which takes PNG only). */
export async function pngBlobOf(dataUrl: string): Promise<Blob> {
  const response = await fetch(dataUrl)
  const blob = await response.blob()
  if (blob.type === 'image/png') return blob
  const bitmap = await createImageBitmap(blob)
  const canvas = document.createElement('canvas')
  canvas.width = bitmap.width
  canvas.height = bitmap.height
  canvas.getContext('2d')?.drawImage(bitmap, 0, 0)
  return new Promise((done, fail) => canvas.toBlob((b) => (b ? done(b) : fail(new Error('png'))), 'image/png'))
}
