// The account actions the action dialog runs: their titles, the reason each asks for, their descriptions, and
// when an account offers them. The service refuses an action out of state anyway; these only decide what is shown.
import { z } from 'zod'
import type { AccountActionKey, GameAccount } from './api'

export interface ActionReason {
  label: string
  required: boolean
  max?: number
}

export interface ActionRule {
  key: AccountActionKey
  title: string
  permission: string
  reason: ActionReason | null
  description: string
  danger: boolean
}

const KEPT_IN_HISTORY = '填写原因，操作会保留在账号历史中'

export const ACTIONS: Readonly<Record<AccountActionKey, ActionRule>> = {
  'mark-problem': {
    key: 'mark-problem',
    title: '标记问题号',
    permission: 'account.mark-problem',
    reason: { label: '问题号理由', required: true, max: 500 },
    description:
      '账号转为问题号，不能上架和转为售中，已售出的也可标记。已上架的店铺会建成任务中心的下架任务：登录机在线立即执行，离线或店铺未登录排队等待，失败可在任务中心重试。处理后用「恢复正常」恢复',
    danger: false,
  },
  restore: {
    key: 'restore',
    title: '恢复正常',
    permission: 'account.restore',
    reason: { label: '操作原因', required: true, max: 500 },
    description: KEPT_IN_HISTORY,
    danger: false,
  },
  void: {
    key: 'void',
    title: '作废账号',
    permission: 'account.void',
    reason: { label: '作废理由', required: true, max: 500 },
    description:
      '账号转为作废号，退出有效库存、不能上架，之后可用「作废恢复」恢复为正常、待上架。已上架的店铺会建成任务中心的下架任务：登录机在线立即执行，离线或店铺未登录排队等待，失败可在任务中心重试',
    danger: true,
  },
  'void-restore': {
    key: 'void-restore',
    title: '作废恢复',
    permission: 'account.void-restore',
    reason: { label: '恢复原因', required: true, max: 500 },
    description: '只能恢复手动作废的号，恢复后为正常、待上架；售后联动、退还号主的作废不能恢复',
    danger: false,
  },
  'recovery-complete': {
    key: 'recovery-complete',
    title: '完成回收',
    permission: 'account.recovery-complete',
    reason: null,
    description: '回收单改为已完成，账号可以上架',
    danger: false,
  },
  'recovery-return': {
    key: 'recovery-return',
    title: '退还号主',
    permission: 'account.recovery-return',
    reason: { label: '说明', required: false, max: 500 },
    description: '号退还给号主：回收单改为已退还，账号作废（原因「还号」），这个编码生命周期结束',
    danger: true,
  },
}

/** Whether the account is in the state the action needs (the permission is checked apart). */
export function actionApplies(key: AccountActionKey, a: GameAccount): boolean {
  switch (key) {
    case 'mark-problem':
      return a.accountStatus === '正常'
    case 'restore':
      return a.accountStatus === '问题号'
    case 'void':
      return a.accountStatus !== '作废号'
    case 'void-restore':
      return a.accountStatus === '作废号' && a.status !== '已售出' && !a.voidSource && !a.mergedInto
    case 'recovery-complete':
    case 'recovery-return':
      return a.recoveryStatus === '回收中'
  }
}

/** Offered to this user for this account. */
export const actionVisible = (key: AccountActionKey, a: GameAccount, can: (permission: string) => boolean) =>
  can(ACTIONS[key].permission) && actionApplies(key, a)

/** The form of an action's reason: required ones "请填写{label}", all at most `max` characters. */
export function reasonSchema(rule: ActionRule) {
  const reason = rule.reason
  return z.object({
    reason: z.string().superRefine((value, context) => {
      if (!reason) return
      const trimmed = value.trim()
      const problem =
        reason.required && trimmed === ''
          ? `请填写${reason.label}`
          : reason.max && [...trimmed].length > reason.max
            ? `${reason.label}最多 ${reason.max} 个字`
            : null
      if (problem) context.addIssue({ code: z.ZodIssueCode.custom, message: problem })
    }),
  })
}
