// How the detail shows an account's own values: status tones, the title and class line, key figures and the
// rebind cooldown.
import { formatValue, NONE } from '@/core/frame'
import type { Tone } from '@/core/ui'
import type { GameAccount } from './api'

const FLOW_TONES: Readonly<Record<string, Tone>> = {
  待上架: 'blue',
  已上架: 'green',
  出售中: 'orange',
  已售出: 'purple',
  售后中: 'pink',
}
const STANDING_TONES: Readonly<Record<string, Tone>> = { 正常: 'green', 问题号: 'yellow', 作废号: 'grey' }

export const flowTone = (status: string): Tone => FLOW_TONES[status] ?? 'grey'
export const standingTone = (status: string): Tone => STANDING_TONES[status] ?? 'grey'

/** Account type and server path, " · " between them. */
export const accountClass = (a: GameAccount) => [a.accountTypeName, a.serverName].filter(Boolean).join(' · ')

export function detailTitle(a: GameAccount): string {
  if (a.productTitle.trim()) return a.productTitle
  const named = [a.gameName, accountClass(a)].filter(Boolean).join(' ')
  return named || '账号详情'
}

const cents = (amount: string | null | undefined): number | null => {
  if (amount === null || amount === undefined || amount === '') return null
  const n = Number(amount)
  return Number.isFinite(n) ? Math.round(n * 100) : null
}

/** 报价 − 回收价 with two decimals, or "—" when either is missing. */
export function expectedProfit(a: GameAccount): string {
  const price = cents(a.sellingPrice)
  const cost = cents(a.costPrice)
  if (price === null || cost === null) return NONE
  return formatValue((price - cost) / 100, 'money')
}

export const money = (amount: string | null | undefined) => formatValue(amount, 'money')

/** "剩 {days} 天 · {MM-DD} 到期" while the cooldown runs, "无CD" after it; "—" without a rebind date. */
export function cooldownText(a: GameAccount): string {
  if (!a.rebindAt) return NONE
  if (a.rebindCooldownDays > 0 && a.rebindCooldownUntil)
    return `剩 ${a.rebindCooldownDays} 天 · ${a.rebindCooldownUntil.slice(5)} 到期`
  return '无CD'
}
