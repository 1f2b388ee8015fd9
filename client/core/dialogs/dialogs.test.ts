import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { accessibilityProblems } from '../testing/axe'
import DialogHost from './DialogHost.vue'
import { confirm, confirmDelete } from './confirm'
import { useDiscardGuard } from './discardGuard'
import { usePendingOperations } from './pending'
import { useDialogSubmission } from './submission'

beforeEach(() => setActivePinia(createPinia()))

function host() {
  return mount(DialogHost, { attachTo: document.body })
}

const dialog = () => document.querySelector<HTMLElement>('[role="alertdialog"]')
const button = (name: string) =>
  Array.from(document.querySelectorAll<HTMLButtonElement>('[role="alertdialog"] button')).find(
    (b) => b.textContent?.trim() === name,
  )
const accessibleName = (element: HTMLElement) =>
  document.getElementById(element.getAttribute('aria-labelledby') ?? '')?.textContent?.trim()

describe('the confirmation dialog', () => {
  it('opens as an alert dialog named by its title, focused inside, and cancels with "取消"', async () => {
    host()
    const answer = confirm({ title: '停用该店铺？', description: '停用后不再同步库存' })
    await flushPromises()
    const open = dialog()
    expect(open).not.toBeNull()
    expect(accessibleName(open!)).toBe('停用该店铺？')
    expect(open!.contains(document.activeElement)).toBe(true)
    expect(button('确认')).toBeDefined()
    expect(await accessibilityProblems(open!)).toEqual([])
    button('取消')!.click()
    expect(await answer).toBe(false)
    await flushPromises()
    expect(dialog()).toBeNull()
  })

  it('Escape cancels', async () => {
    host()
    const answer = confirm({ title: '确认？' })
    await flushPromises()
    dialog()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    expect(await answer).toBe(false)
  })

  it('needs the acknowledgement ticked before confirming', async () => {
    host()
    const action = vi.fn()
    const answer = confirm({ title: '清空回收站？', acknowledge: '我已了解此操作无法撤销', action })
    await flushPromises()
    expect(button('确认')!.disabled).toBe(true)
    document.querySelector<HTMLElement>('[role="alertdialog"] [role="checkbox"]')!.click()
    await flushPromises()
    expect(button('确认')!.disabled).toBe(false)
    button('确认')!.click()
    expect(await answer).toBe(true)
    expect(action).toHaveBeenCalledTimes(1)
  })

  it('while the action runs both buttons are disabled and Escape does nothing; a failure keeps it open', async () => {
    host()
    let finish: (error?: Error) => void = () => undefined
    const failures: unknown[] = []
    const answer = confirm({
      title: '删除？',
      action: () => new Promise<void>((resolve, reject) => (finish = (e) => (e ? reject(e) : resolve()))),
      onFailure: (error) => failures.push(error),
    })
    let settled = false
    void answer.then(() => (settled = true))
    await flushPromises()
    button('确认')!.click()
    await flushPromises()
    expect(button('确认')!.disabled).toBe(true)
    expect(button('确认')!.getAttribute('aria-busy')).toBe('true')
    expect(button('取消')!.disabled).toBe(true)
    expect(usePendingOperations().count).toBe(1)
    dialog()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await flushPromises()
    expect(dialog()).not.toBeNull()

    finish(new Error('删除失败'))
    await flushPromises()
    expect(failures).toEqual([new Error('删除失败')])
    expect(dialog()).not.toBeNull()
    expect(settled).toBe(false)
    expect(usePendingOperations().count).toBe(0)

    button('确认')!.click()
    await flushPromises()
    finish()
    expect(await answer).toBe(true)
  })

  it('the delete confirmation is destructive with "确认删除"', async () => {
    host()
    const answer = confirmDelete({ description: '删除后无法恢复', action: () => undefined })
    await flushPromises()
    expect(accessibleName(dialog()!)).toBe('确认删除')
    expect(button('确认删除')!.className).toContain('bg-danger')
    button('确认删除')!.click()
    expect(await answer).toBe(true)
  })
})

describe('the discard guard', () => {
  it('closes at once without changes, never while saving, and asks with its own texts otherwise', async () => {
    host()
    const state = { dirty: false, saving: false }
    const guard = useDiscardGuard({ dirty: () => state.dirty, saving: () => state.saving })
    expect(await guard.mayClose()).toBe(true)
    state.dirty = true
    state.saving = true
    expect(await guard.mayClose()).toBe(false)
    expect(dialog()).toBeNull()
    state.saving = false
    const asked = guard.mayClose()
    await flushPromises()
    expect(accessibleName(dialog()!)).toBe('放弃未保存的修改？')
    expect(button('继续编辑')).toBeDefined()
    button('放弃修改')!.click()
    expect(await asked).toBe(true)
  })
})

describe('dialog submission', () => {
  it('runs one at a time, ignoring further clicks, and holds the pending-operation counter meanwhile', async () => {
    let release: () => void = () => undefined
    const action = vi.fn(() => new Promise<string>((resolve) => (release = () => resolve('saved'))))
    const submission = useDialogSubmission(action)
    const pending = usePendingOperations()
    const first = submission.submit()
    expect(await submission.submit()).toBeUndefined()
    expect(action).toHaveBeenCalledTimes(1)
    expect(submission.running.value).toBe(true)
    expect(submission.allowClose()).toBe(false)
    expect(pending.count).toBe(1)
    release()
    expect(await first).toBe('saved')
    expect(pending.count).toBe(0)
    expect(submission.allowClose()).toBe(true)
  })

  it('a failure reaches the caller and still lowers the counter', async () => {
    const submission = useDialogSubmission(() => Promise.reject(new Error('保存失败')))
    await expect(submission.submit()).rejects.toThrow('保存失败')
    expect(usePendingOperations().count).toBe(0)
    expect(submission.running.value).toBe(false)
  })
})
