// The screenshot changes of an existing account, straight against the service: add, replace, delete, move and
// reorder. Each runs with its section marked busy, uploads of one batch go one after the other so the service gets
// them in order, and after every change, failed or not, the owner refreshes so the view matches the service.
import { toast } from 'vue-sonner'
import { reactive, toValue, type MaybeRefOrGetter } from 'vue'
import { confirmDelete } from '@/core/dialogs'
import { reportFailure } from '@/core/api'
import { uploadScreenshot } from '../entry/api'
import { deleteScreenshot, orderScreenshots, type Screenshot } from './api'
import { ImageProblem, isImageFile, prepareImage, type ImageCodec } from './images'
import { movedForward, replacedIn, withPurposeOrder, type PurposeSection } from './screenshots'

export interface ScreenshotEditingOptions {
  accountId: MaybeRefOrGetter<string>
  screenshots: MaybeRefOrGetter<readonly Screenshot[]>
  /** Called after every change, whether it went through or not. */
  refresh: () => Promise<unknown> | void
  codec?: ImageCodec
}

export function useScreenshotEditing(options: ScreenshotEditingOptions) {
  const busy = reactive(new Set<string>())
  const account = () => toValue(options.accountId)
  const current = () => toValue(options.screenshots)

  async function inSection(purpose: string, work: () => Promise<void>) {
    busy.add(purpose)
    try {
      await work()
    } catch (error) {
      reportFailure(error)
    } finally {
      busy.delete(purpose)
      await options.refresh()
    }
  }

  /** The image as the upload sends it, or nothing after telling the user why this file cannot go. */
  async function prepared(file: File) {
    try {
      return await prepareImage(file, options.codec)
    } catch (error) {
      if (error instanceof ImageProblem) toast.error(`${file.name}：${error.message}`)
      else reportFailure(error)
      return null
    }
  }

  /** Adds files to a section: a single-image purpose takes only the last one, the others all, in order. */
  function add(section: PurposeSection, files: readonly File[]) {
    const images = files.filter(isImageFile)
    const chosen = section.single ? images.slice(-1) : images
    if (chosen.length === 0) return Promise.resolve()
    return inSection(section.purpose, async () => {
      for (const file of chosen) {
        const image = await prepared(file)
        if (image) await uploadScreenshot(account(), { ...image, purpose: section.purpose })
      }
    })
  }

  /** A new image in place of an old one: single-image purposes supersede on upload, others keep the old place. */
  function replace(section: PurposeSection, old: Screenshot, file: File) {
    return inSection(section.purpose, async () => {
      const image = await prepared(file)
      if (!image) return
      const before = current()
      const added = await uploadScreenshot(account(), { ...image, purpose: section.purpose })
      if (section.single) return
      await deleteScreenshot(account(), old.id)
      await orderScreenshots(account(), replacedIn(before, old.id, added.id))
    })
  }

  async function remove(section: PurposeSection, shot: Screenshot) {
    await confirmDelete({
      title: '删除截图',
      description: `确认删除这张${section.label}？删除后无法恢复`,
      confirmText: '确认删除',
      action: () =>
        inSection(section.purpose, async () => {
          await deleteScreenshot(account(), shot.id)
          toast.success('图片已删除')
        }),
    })
  }

  function forward(section: PurposeSection, shot: Screenshot) {
    return inSection(section.purpose, () =>
      orderScreenshots(account(), movedForward(current(), shot.id)).then(() => {}),
    )
  }

  /** The section's images in the order they were dragged into. */
  function reorder(section: PurposeSection, ids: readonly string[]) {
    return inSection(section.purpose, () =>
      orderScreenshots(account(), withPurposeOrder(current(), section.purpose, ids)).then(() => {}),
    )
  }

  return { busy, add, replace, remove, forward, reorder }
}
