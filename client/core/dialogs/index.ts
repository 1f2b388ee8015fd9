// Shared dialogs: confirmation, delete confirmation, discard guard and dialog submission.
export { default as ConfirmDialog } from './ConfirmDialog.vue'
export { default as DialogHost } from './DialogHost.vue'
export {
  confirm,
  confirmDelete,
  confirmDiscard,
  useConfirmations,
  CONFIRM_DEFAULTS,
  DISCARD_TEXTS,
  type ConfirmOptions,
  type ConfirmTone,
  type DeleteOptions,
} from './confirm'
export { useDiscardGuard, type DiscardGuardOptions } from './discardGuard'
export { useDialogSubmission, type DialogSubmission } from './submission'
export { usePendingOperations } from './pending'
