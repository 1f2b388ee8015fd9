// Confirmation dialogs asked for from code: `confirm(...)` resolves true once confirmed (and its action succeeded),
// false when cancelled. The dialogs render in <DialogHost/>, placed once at the application root.
import { defineStore } from 'pinia'
import { shallowRef, type Component } from 'vue'
import { reportFailure } from '../api'

export type ConfirmTone = 'danger' | 'info' | 'success' | 'warning'

export interface ConfirmOptions {
  title: string
  description?: string
  /** Custom content in place of the description. */
  content?: Component
  /** Danger for destructive actions, else info. */
  tone?: ConfirmTone
  /** A check box with this label that must be ticked before confirming. */
  acknowledge?: string
  cancelText?: string
  hideCancel?: boolean
  confirmText?: string
  /** Runs on confirm; while it runs the buttons are disabled, a failure keeps the dialog open and is reported. */
  action?: () => unknown
  /** Shows a failure of the action; by default the shared failure toast. */
  onFailure?: (error: unknown) => void
}

export interface PendingConfirmation extends ConfirmOptions {
  id: number
  resolve: (confirmed: boolean) => void
}

export const CONFIRM_DEFAULTS = { cancelText: '取消', confirmText: '确认' } as const

export const useConfirmations = defineStore('confirmations', () => {
  const open = shallowRef<PendingConfirmation[]>([])
  let next = 0

  function ask(options: ConfirmOptions): Promise<boolean> {
    return new Promise<boolean>((resolve) => {
      const entry: PendingConfirmation = {
        ...options,
        id: ++next,
        resolve: (confirmed) => {
          open.value = open.value.filter((item) => item !== entry)
          resolve(confirmed)
        },
      }
      open.value = [...open.value, entry]
    })
  }

  return { open, ask }
})

export function confirm(options: ConfirmOptions): Promise<boolean> {
  return useConfirmations().ask({ onFailure: reportFailure, ...options })
}

export interface DeleteOptions {
  title?: string
  description?: string
  content?: Component
  confirmText?: string
  acknowledge?: string
  action: () => unknown
}

/** The destructive confirmation; its action runs as a dialog submission and a failure shows as a toast. */
export function confirmDelete(options: DeleteOptions): Promise<boolean> {
  return confirm({
    title: options.title ?? '确认删除',
    description: options.description,
    content: options.content,
    acknowledge: options.acknowledge,
    tone: 'danger',
    confirmText: options.confirmText ?? '确认删除',
    action: options.action,
  })
}

export const DISCARD_TEXTS = { title: '放弃未保存的修改？', confirmText: '放弃修改', cancelText: '继续编辑' } as const

/** Asks before unsaved changes are thrown away. */
export function confirmDiscard(): Promise<boolean> {
  return confirm({ ...DISCARD_TEXTS, tone: 'danger' })
}
