// Texts and list rules of the notification bell and the notice inbox.
import type { Notice, NoticeKind, ReportType, Todo } from './api'

export const INBOX_PAGE_SIZE = 20
export const BELL_KEEP = 20
export const LOAD_MORE_DISTANCE_PX = 80

export const KIND_LABELS: Readonly<Record<NoticeKind, string>> = {
  report: '报表',
  'import-template': '导入模板',
  'store-session': '店铺登录',
}

export const REPORT_LETTERS: Readonly<Record<ReportType, string>> = {
  daily: 'D',
  weekly: 'W',
  monthly: 'M',
  quarterly: 'Q',
  'half-yearly': 'H',
  yearly: 'Y',
}

/** "99+" above 99. */
export function countText(n: number): string {
  return n > 99 ? '99+' : String(n)
}

export function activeTodoCount(todos: readonly Todo[]): number {
  return todos.filter((todo) => Number(todo.count) > 0).length
}

export function bellLabel(unread: number, todos: number): string {
  return unread + todos > 0 ? `通知，${unread} 条未读，${todos} 项待办` : '通知'
}

const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()

/** "今天", "昨天", "M月D日" in the current year, else "YYYY年M月D日" (local time). */
export function dayLabel(when: Date, now: Date): string {
  if (sameDay(when, now)) return '今天'
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1)
  if (sameDay(when, yesterday)) return '昨天'
  const monthDay = `${when.getMonth() + 1}月${when.getDate()}日`
  return when.getFullYear() === now.getFullYear() ? monthDay : `${when.getFullYear()}年${monthDay}`
}

const pad = (n: number) => String(n).padStart(2, '0')

/** "刚刚", "n 分钟前", "n 小时前" (same day), else the time of day "HH:mm". */
export function relativeTime(when: Date, now: Date): string {
  const elapsed = now.getTime() - when.getTime()
  if (elapsed >= 0 && elapsed < 60_000) return '刚刚'
  if (elapsed >= 0 && elapsed < 3_600_000) return `${Math.floor(elapsed / 60_000)} 分钟前`
  if (elapsed >= 0 && sameDay(when, now)) return `${Math.floor(elapsed / 3_600_000)} 小时前`
  return `${pad(when.getHours())}:${pad(when.getMinutes())}`
}

export interface DayGroup<T> {
  label: string
  items: T[]
}

/** Groups items by the local day of `createdAt`, keeping their order. An unreadable time groups as its raw text. */
export function groupByDay<T extends { createdAt: string }>(items: readonly T[], now: Date): DayGroup<T>[] {
  const groups: DayGroup<T>[] = []
  for (const item of items) {
    const when = new Date(item.createdAt)
    const label = Number.isNaN(when.getTime()) ? item.createdAt || '-' : dayLabel(when, now)
    const last = groups.at(-1)
    if (last && last.label === label) last.items.push(item)
    else groups.push({ label, items: [item] })
  }
  return groups
}

/** Appends a page without repeating items already listed. */
export function appendPage(listed: readonly Notice[], page: readonly Notice[]): Notice[] {
  const seen = new Set(listed.map((item) => item.id))
  return [...listed, ...page.filter((item) => !seen.has(item.id) && (seen.add(item.id), true))]
}

export const isUnread = (notice: Notice) => !notice.readAt

export function noticeTooltip(notice: Notice): string {
  const kind = KIND_LABELS[notice.kind] ?? notice.kind
  return notice.reportName ? `${kind} · ${notice.reportName}` : kind
}

export function timeText(notice: Notice, now: Date): string {
  const when = new Date(notice.createdAt)
  return Number.isNaN(when.getTime()) ? '' : relativeTime(when, now)
}
