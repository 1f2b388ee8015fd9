// How the rest of the inventory opens the account dialogs: the table's row actions and "详情" call these, and
// <AccountDialogs/>, placed once on the page, shows what was asked for and says when something changed.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import type { AccountActionKey, GameAccount } from './api'

/** The row actions these dialogs run: the detail itself, its edit mode and the account actions. */
export const ACCOUNT_ACTION_KEYS: readonly AccountActionKey[] = [
  'mark-problem',
  'restore',
  'void',
  'void-restore',
  'recovery-complete',
  'recovery-return',
]
export const ACCOUNT_DIALOG_ACTIONS: readonly string[] = ['detail', 'edit', ...ACCOUNT_ACTION_KEYS]

const isActionKey = (key: string): key is AccountActionKey => (ACCOUNT_ACTION_KEYS as readonly string[]).includes(key)

export interface DetailRequest {
  accountId: string
  /** Open straight in edit mode ("编辑资料"). */
  edit: boolean
}

export interface ActionRequest {
  account: GameAccount
  action: AccountActionKey
}

export const useAccountDialogs = defineStore('account-dialogs', () => {
  const detail = shallowRef<DetailRequest | null>(null)
  const action = shallowRef<ActionRequest | null>(null)
  /** Counts the changes made through the dialogs; owners that do not listen to `changed` may watch it. */
  const changes = ref(0)

  function openDetail(accountId: string, options: { edit?: boolean } = {}) {
    detail.value = { accountId, edit: options.edit ?? false }
  }
  function openAction(account: GameAccount, key: AccountActionKey) {
    action.value = { account, action: key }
  }
  function closeDetail() {
    detail.value = null
  }
  function closeAction() {
    action.value = null
  }
  function changed() {
    changes.value++
  }
  /** A row action of the table: true when one of these dialogs took it. */
  function dispatch(key: string, account: GameAccount): boolean {
    if (key === 'detail' || key === 'edit') openDetail(account.id, { edit: key === 'edit' })
    else if (isActionKey(key)) openAction(account, key)
    else return false
    return true
  }

  return { detail, action, changes, openDetail, openAction, closeDetail, closeAction, changed, dispatch }
})
