// Picking the icon or cover of a game: the type and size are checked before anything is read, and a read that
// finishes after the image was removed, replaced or the editor reopened is dropped.
import { ref } from 'vue'
import { createRequestCounter } from '@/core/remote'

export interface ImageRule {
  types: readonly string[]
  maxBytes: number
  /** A file of another type (and, when no tooLarge is given, a file too large). */
  wrongType: string
  tooLarge?: string
  unreadable: string
  /** A second pick while a read runs is ignored. */
  oneAtATime?: boolean
}

export const ICON_RULE: ImageRule = {
  types: ['image/png', 'image/jpeg'],
  maxBytes: 2_097_152,
  wrongType: '请选择2MiB以内的PNG或JPEG图片',
  unreadable: '无法读取游戏图标',
}

export const COVER_RULE: ImageRule = {
  types: ['image/png', 'image/jpeg', 'image/webp'],
  maxBytes: 5_242_880,
  wrongType: '请选择PNG、JPEG或WebP图片',
  tooLarge: '图片超过5MiB，无法上传',
  unreadable: '无法读取图片',
  oneAtATime: true,
}

/** Why the picked file is refused, or null. */
export function pickProblem(file: { type: string; size: number }, rule: ImageRule): string | null {
  if (!rule.types.includes(file.type)) return rule.wrongType
  if (file.size > rule.maxBytes) return rule.tooLarge ?? rule.wrongType
  return null
}

export type ReadAsDataUrl = (file: File) => Promise<string>

export const readAsDataUrl: ReadAsDataUrl = (file) =>
  new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('unreadable')))
    reader.onerror = () => reject(reader.error ?? new Error('unreadable'))
    reader.readAsDataURL(file)
  })

/**
 * One image of the editor: `url` is the stored address or a picked data URL ("" = none). `reset` starts from a
 * record (reopening the editor) and, like `remove`, makes any read still running land nowhere.
 */
export function useImagePick(rule: ImageRule, report: (message: string) => void, read: ReadAsDataUrl = readAsDataUrl) {
  const url = ref('')
  const reading = ref(false)
  const reads = createRequestCounter()

  async function pick(file: File | undefined) {
    if (!file) return
    if (rule.oneAtATime && reading.value) return
    const problem = pickProblem(file, rule)
    if (problem) return report(problem)
    const ticket = reads.next()
    reading.value = true
    try {
      const result = await read(file)
      if (reads.isLatest(ticket)) url.value = result
    } catch {
      if (reads.isLatest(ticket)) report(rule.unreadable)
    } finally {
      if (reads.isLatest(ticket)) reading.value = false
    }
  }

  function remove() {
    reads.cancel()
    reading.value = false
    url.value = ''
  }

  function reset(start: string) {
    remove()
    url.value = start
  }

  return { url, reading, pick, remove, reset }
}
