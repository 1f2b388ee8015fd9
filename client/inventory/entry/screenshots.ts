// The screenshots of an account that does not exist yet: pending images held in memory by purpose, uploaded in
// their order once the account is created.
import type { PreparedImage } from './images'

export interface ScreenshotPurpose {
  purpose: string
  label: string
  /** One image: adding replaces it. */
  single: boolean
  shape: 'wide' | 'tall' | 'custom'
}

/** The purposes the dealer maintains, in the order of their sections. */
export const SCREENSHOT_PURPOSES: readonly ScreenshotPurpose[] = [
  { purpose: 'cover', label: '首图', single: true, shape: 'wide' },
  { purpose: 'product_detail', label: '详情图', single: false, shape: 'wide' },
  { purpose: 'wallet', label: 'QQ钱包', single: true, shape: 'tall' },
  { purpose: 'payment', label: '付款截图', single: true, shape: 'tall' },
  { purpose: 'identity', label: '实名截图', single: true, shape: 'tall' },
  { purpose: 'pay_real_name', label: '支付实名', single: true, shape: 'tall' },
  { purpose: 'internal', label: '其他', single: false, shape: 'tall' },
  { purpose: 'game', label: '自定义截图', single: false, shape: 'custom' },
]

export interface PendingImage extends PreparedImage {
  key: string
  purpose: string
  /** An image of this image attribute (purpose `attribute`): after the upload its id goes into the value. */
  attributeId?: string
}

/** The most images an image attribute holds. */
export const ATTRIBUTE_IMAGES_MAX = 9
export const ATTRIBUTE_PURPOSE = 'attribute'

export const attributeImagesOf = (list: readonly PendingImage[], attributeId: string) =>
  list.filter((i) => i.purpose === ATTRIBUTE_PURPOSE && i.attributeId === attributeId)

/** Queues images for an image attribute, as many as it still has room for, and says how many were left out. */
export function addAttributeImages(
  list: readonly PendingImage[],
  attributeId: string,
  images: readonly PendingImage[],
): { list: PendingImage[]; leftOut: number } {
  const room = Math.max(0, ATTRIBUTE_IMAGES_MAX - attributeImagesOf(list, attributeId).length)
  const taken = images.slice(0, room).map((i) => ({ ...i, purpose: ATTRIBUTE_PURPOSE, attributeId }))
  return { list: [...list, ...taken], leftOut: images.length - taken.length }
}

/**
 * The value each image attribute takes once its images are uploaded: the ids in the order they were queued.
 * `uploaded` holds the id of each pending image that went up, by its key.
 */
export function attributeValuesAfterUpload(
  list: readonly PendingImage[],
  uploaded: ReadonlyMap<string, string>,
): Record<string, string[]> {
  const out: Record<string, string[]> = {}
  for (const image of list) {
    const id = uploaded.get(image.key)
    if (image.purpose !== ATTRIBUTE_PURPOSE || !image.attributeId || id === undefined) continue
    ;(out[image.attributeId] ??= []).push(id)
  }
  return out
}

const isSingle = (purpose: string) => SCREENSHOT_PURPOSES.find((p) => p.purpose === purpose)?.single ?? false

/** Adds prepared images to a purpose: a single-image purpose keeps only the last of them, in place of its image. */
export function addImages(
  list: readonly PendingImage[],
  purpose: string,
  images: readonly PendingImage[],
): PendingImage[] {
  if (images.length === 0) return [...list]
  if (!isSingle(purpose)) return [...list, ...images.map((i) => ({ ...i, purpose }))]
  const last = { ...images[images.length - 1], purpose }
  const at = list.findIndex((i) => i.purpose === purpose)
  if (at < 0) return [...list, last]
  return list.flatMap((image, index) => (index === at ? [last] : image.purpose === purpose ? [] : [image]))
}

export function replaceImage(list: readonly PendingImage[], key: string, image: PendingImage): PendingImage[] {
  return list.map((i) => (i.key === key ? { ...image, purpose: i.purpose } : i))
}

export function removeImage(list: readonly PendingImage[], key: string): PendingImage[] {
  return list.filter((i) => i.key !== key)
}

/** Swaps the image with the previous image of the same purpose in the overall order. */
export function moveForward(list: readonly PendingImage[], key: string): PendingImage[] {
  const at = list.findIndex((i) => i.key === key)
  if (at < 0) return [...list]
  let before = at - 1
  while (before >= 0 && list[before].purpose !== list[at].purpose) before--
  if (before < 0) return [...list]
  const out = [...list]
  ;[out[before], out[at]] = [out[at], out[before]]
  return out
}
