// The table's cell rules and row actions as plain functions of the record: margins, day counts, cooldown and
// countdown texts, tones, which actions a row offers and its primary action.
import type { Tone } from '@/core/ui'
import type { ChannelState, GameAccount } from '../api'

export const FLOW_TONES: Readonly<Record<string, Tone>> = {
  待上架: 'blue',
  已上架: 'green',
  出售中: 'orange',
  已售出: 'purple',
  售后中: 'pink',
}
export const ACCOUNT_STATUS_TONES: Readonly<Record<string, Tone>> = { 正常: 'green', 问题号: 'yellow', 作废号: 'grey' }

const DAY = 24 * 3600 * 1000

function cents(amount: string | null | undefined): number | undefined {
  if (amount === null || amount === undefined || amount === '') return undefined
  const value = Number(amount)
  return Number.isFinite(value) ? Math.round(value * 100) : undefined
}
export const yuan = (c: number) => (c / 100).toFixed(2)

/** (报价 − 回收价) ÷ 报价 × 100, rounded, when both prices exist and 报价 > 0. */
export function margin(price: string | null | undefined, cost: string | null | undefined): number | undefined {
  const p = cents(price)
  const c = cents(cost)
  if (p === undefined || c === undefined || p <= 0) return undefined
  return Math.round(((p - c) / p) * 100)
}
export function marginTone(value: number): Tone {
  if (value >= 30) return 'green'
  if (value >= 10) return 'yellow'
  return 'pink'
}

/** 报价 − 回收价 with two decimals, when both exist. */
export function expectedProfit(price: string | null | undefined, cost: string | null | undefined): string | undefined {
  const p = cents(price)
  const c = cents(cost)
  return p === undefined || c === undefined ? undefined : yuan(p - c)
}

/** Whole days from the time to now, never negative; nothing without a time. */
export function daysSince(time: string | null | undefined, now: number): number | undefined {
  if (!time) return undefined
  const at = Date.parse(time)
  if (!Number.isFinite(at)) return undefined
  return Math.max(0, Math.floor((now - at) / DAY))
}
export const stockAge = (a: GameAccount, now: number) => daysSince(a.acquiredAt ?? a.stockedAt, now)
export const listedDays = (a: GameAccount, now: number) =>
  a.status === '已上架' ? daysSince(a.listedAt, now) : undefined

/** "剩 {days} 天 · {MM-DD} 到期" in a cooldown; "无CD" with a rebind date but no cooldown; "" otherwise. */
export function cooldownText(a: GameAccount): string {
  if (a.rebindCooldownDays > 0 && a.rebindCooldownUntil)
    return `剩 ${a.rebindCooldownDays} 天 · ${a.rebindCooldownUntil.slice(5, 10)} 到期`
  return a.rebindAt ? '无CD' : ''
}

const RED_STATES = ['下架失败', '重新上架失败', '导入失败', '审核被拒', '待下架', '已退回', '推送失败', '已删除']
const GREEN_STATES = ['审核通过', '上架中', '出售中', '已售出']
export function channelTone(state: string): Tone {
  if (RED_STATES.includes(state)) return 'pink'
  if (GREEN_STATES.includes(state)) return 'green'
  if (state === '已撤下') return 'grey'
  return 'blue'
}
const ON_SALE = ['上架中', '交易中']
export function onSaleCount(states: readonly ChannelState[]): { on: number; all: number } {
  return { on: states.filter((s) => ON_SALE.includes(s.state)).length, all: states.length }
}

/** Minutes rounded up: "已到点，等待执行", "还有 {d} 天 {h} 小时", "还有 {h} 小时 {m} 分", "还有 {m} 分". */
export function countdown(at: string, now: number): string {
  const minutes = Math.ceil((Date.parse(at) - now) / 60000)
  if (!(minutes > 0)) return '已到点，等待执行'
  const days = Math.floor(minutes / 1440)
  const hours = Math.floor((minutes % 1440) / 60)
  if (days >= 1) return `还有 ${days} 天 ${hours} 小时`
  if (minutes >= 60) return `还有 ${hours} 小时 ${minutes % 60} 分`
  return `还有 ${minutes} 分`
}

/** Who may do what to a row. */
export interface RowContext {
  can: (key: string) => boolean
  canEdit: (row: GameAccount, key?: string) => boolean
  tab: string
  /** Actions whose dialogs are present on the page; the others stay hidden. */
  available: ReadonlySet<string>
}

export interface RowAction {
  key: string
  label: string
  danger?: boolean
  disabled?: boolean
}

function hasRefund(a: GameAccount): boolean {
  const refunded = cents(a.sale?.refundedAmount)
  return refunded !== undefined && refunded > 0
}
function settlable(a: GameAccount): boolean {
  const payable = cents(a.recoveryOrder?.payableAmount)
  return payable !== undefined && a.recoverySettleStatus !== '已结算' && a.recoverySettleStatus !== '超额结算'
}

/** Every row action the rules allow, in menu order, whether or not the page can run it. */
export function allowedActions(a: GameAccount, ctx: RowContext): RowAction[] {
  const can = ctx.can
  const sold = a.status === '已售出'
  const voided = a.accountStatus === '作废号'
  const recovering = a.recoveryStatus === '回收中'
  const rows: (RowAction & { when: boolean })[] = [
    {
      key: 'sell',
      label: '转为售中',
      when: can('account.sell') && a.status === '已上架' && a.accountStatus === '正常',
    },
    {
      key: 'sale-complete',
      label: '确认已售出',
      when: can('account.sell') && !!a.saleListingId && a.status === '出售中',
      disabled: a.pendingDelistChannelIds.length > 0,
    },
    { key: 'sale-update', label: '修改订单', when: can('account.sales-update') && !!a.saleListingId },
    { key: 'sale-cancel', label: '取消出售', when: can('account.sell') && !!a.saleListingId && a.status === '出售中' },
    { key: 'sale-revoke', label: '撤销成交', when: can('account.sales-revoke') && !!a.saleListingId && sold },
    { key: 'recovery-complete', label: '完成回收', when: can('account.recovery-complete') && recovering },
    { key: 'recovery-return', label: '退还号主', danger: true, when: can('account.recovery-return') && recovering },
    {
      key: 'after-sale-open',
      label: '转售后',
      when:
        can('account.after-sale-create') &&
        !a.afterSaleOrder &&
        !voided &&
        ['待上架', '已上架', '出售中', '已售出'].includes(a.status) &&
        !(sold && hasRefund(a)),
    },
    { key: 'after-sale-handle', label: '处理售后', when: can('account.after-sale-handle') && !!a.afterSaleOrder },
    {
      key: 'void-restore',
      label: '作废恢复',
      when: can('account.void-restore') && voided && !sold && !a.voidSource && !a.mergedInto,
    },
    {
      key: 'settle',
      label: '回收结算',
      when: ctx.tab === 'recovery' && can('account.recovery-settle') && settlable(a),
    },
    { key: 'edit', label: '编辑资料', when: ctx.canEdit(a) && !voided },
    { key: 'mark-problem', label: '标记问题号', when: can('account.mark-problem') && a.accountStatus === '正常' },
    { key: 'restore', label: '恢复正常', when: can('account.restore') && a.accountStatus === '问题号' },
    { key: 'void', label: '作废账号', danger: true, when: can('account.void') && !voided },
    { key: 'copy-detail', label: '复制商品详情', when: true },
  ]
  return rows.filter((row) => row.when).map(({ when: _when, ...action }) => action)
}

/** The action the row's button offers, by the row's state; only when allowed, enabled and runnable here. */
export function primaryAction(a: GameAccount, ctx: RowContext): RowAction | undefined {
  let key: string | undefined
  if (a.accountStatus === '作废号') key = undefined
  else if (a.accountStatus === '问题号') key = 'restore'
  else if (a.recoveryStatus === '回收中') key = 'recovery-complete'
  else
    key = (
      {
        出售中: 'sale-complete',
        售后中: 'after-sale-handle',
        已上架: 'sell',
        已售出: 'after-sale-open',
        待上架: 'list',
      } as Record<string, string>
    )[a.status]
  if (!key || !ctx.available.has(key)) return undefined
  const action = allowedActions(a, ctx).find((candidate) => candidate.key === key)
  return action && !action.disabled ? action : undefined
}

/** The "更多操作" menu: the runnable allowed actions but the primary one. */
export function menuActions(a: GameAccount, ctx: RowContext): RowAction[] {
  const primary = primaryAction(a, ctx)
  return allowedActions(a, ctx).filter((action) => ctx.available.has(action.key) && action.key !== primary?.key)
}

/** Rows a batch edit may take: editable under account.batch (the service checks each one again). */
export function batchEditable(a: GameAccount, ctx: Pick<RowContext, 'canEdit'>): boolean {
  return ctx.canEdit(a, 'account.batch')
}

/**
 * Revealed passwords kept per account id and version: a second copy of the same record asks the service nothing,
 * a changed record asks again, and a failed reveal is not remembered.
 */
export function createPasswordCache(reveal: (accountId: string) => Promise<string>) {
  const known = new Map<string, string>()
  return async (account: Pick<GameAccount, 'id' | 'version'>): Promise<string> => {
    const key = `${account.id}:${account.version}`
    const cached = known.get(key)
    if (cached !== undefined) return cached
    const password = await reveal(account.id)
    known.set(key, password)
    return password
  }
}
