// Screenshots of an account: the purposes and how the detail shows them, and the order calls' arithmetic. The
// service keeps one global order across every purpose, so each change here is a complete list of ids.
import type { Screenshot } from './api'

export type TileShape = 'wide' | 'tall' | 'custom'

export interface PurposeSection {
  purpose: string
  label: string
  /** One image; a new one replaces it. */
  single: boolean
  shape: TileShape
}

/** The dealer's own purposes, in the order the detail shows them. */
export const USER_PURPOSES: readonly PurposeSection[] = [
  { purpose: 'cover', label: '首图', single: true, shape: 'wide' },
  { purpose: 'product_detail', label: '详情图', single: false, shape: 'wide' },
  { purpose: 'wallet', label: 'QQ钱包', single: true, shape: 'tall' },
  { purpose: 'payment', label: '付款截图', single: true, shape: 'tall' },
  { purpose: 'identity', label: '实名截图', single: true, shape: 'tall' },
  { purpose: 'pay_real_name', label: '支付实名', single: true, shape: 'tall' },
  { purpose: 'internal', label: '其他', single: false, shape: 'tall' },
  { purpose: 'game', label: '自定义截图', single: false, shape: 'custom' },
]

/** Images the business writes; the detail shows them and never changes them. */
export const PROCESS_GROUPS: readonly { purposes: string[]; label: string; note: string }[] = [
  { purposes: ['attribute'], label: '属性图片', note: '在游戏资料中维护' },
  { purposes: ['platform_profile'], label: '平台资料截图', note: '业务流程生成，不可修改' },
  { purposes: ['sale_receipt'], label: '收款截图', note: '业务流程生成，不可修改' },
]

export const purposeLabel = (purpose: string) =>
  USER_PURPOSES.find((p) => p.purpose === purpose)?.label ??
  PROCESS_GROUPS.find((g) => g.purposes.includes(purpose))?.label ??
  purpose

/** The screenshots of one purpose, in the global order. */
export const ofPurpose = (screenshots: readonly Screenshot[], purpose: string) =>
  screenshots.filter((s) => s.purpose === purpose)

/**
 * The global order after the images of one purpose were put in a new order: they take the same places the
 * purpose held, so images of other purposes in between stay where they are.
 */
export function withPurposeOrder(screenshots: readonly Screenshot[], purpose: string, orderedIds: readonly string[]) {
  const queue = [...orderedIds]
  return screenshots.map((s) => (s.purpose === purpose ? (queue.shift() ?? s.id) : s.id))
}

/** Swaps the image with the previous image of its purpose; nothing changes for the first one. */
export function movedForward(screenshots: readonly Screenshot[], id: string): string[] {
  const current = screenshots.find((s) => s.id === id)
  if (!current) return screenshots.map((s) => s.id)
  const own = ofPurpose(screenshots, current.purpose).map((s) => s.id)
  const at = own.indexOf(id)
  if (at <= 0) return screenshots.map((s) => s.id)
  ;[own[at - 1], own[at]] = [own[at], own[at - 1]]
  return withPurposeOrder(screenshots, current.purpose, own)
}

/** The complete order with one id put in place of another (a replaced image keeps its place). */
export const replacedIn = (screenshots: readonly Screenshot[], oldId: string, newId: string) =>
  screenshots.filter((s) => s.id !== newId).map((s) => (s.id === oldId ? newId : s.id))
