// The texts of the tenant-account page worked out from a row: the record summary, the reset confirmation and
// the message after a reset.
import type { PlatformAccount, ResetAnswer } from './api'

type Figures = Pick<PlatformAccount, 'listingCount' | 'taskCount' | 'profileScreenshotCount' | 'activeTaskCount'>

/** The non-zero counts joined " · ", or "—" when there are none. */
export function recordSummary(row: Figures): string {
  const parts: string[] = []
  if (row.listingCount > 0) parts.push(`店铺记录 ${row.listingCount}`)
  if (row.taskCount > 0) parts.push(`任务 ${row.taskCount}`)
  if (row.profileScreenshotCount > 0) parts.push(`平台资料截图 ${row.profileScreenshotCount}`)
  return parts.length ? parts.join(' · ') : '—'
}

/** The summary as the table shows it, with the active tasks in brackets when some run. */
export function recordCell(row: Figures): string {
  const summary = recordSummary(row)
  return row.activeTaskCount > 0 ? `${summary}（进行中任务 ${row.activeTaskCount}）` : summary
}

export function resetTitle(row: Pick<PlatformAccount, 'tenantName' | 'number'>): string {
  return `复位${row.tenantName}的账号${row.number}？`
}

export function resetDescription(row: Figures): string {
  const summary = recordSummary(row)
  const now = summary === '—' ? '当前没有店铺记录、任务和平台资料截图' : `当前有 ${summary}`
  return (
    '将删除该账号的全部店铺记录和平台资料截图，流转状态回「待上架」、账号状态回「正常」，清除上架时间、销售记录与收号周期；' +
    `${now}。账号、密码、属性和操作日志保留，平台上的商品不会被下架。删除后不能恢复`
  )
}

export function resetDone(number: string, answer: ResetAnswer): string {
  const base = `已复位${number}，删除店铺记录 ${answer.listings} 条、截图 ${answer.screenshots} 张`
  return answer.clearTasks ? `${base}，清空任务 ${answer.tasks} 条` : base
}

/** The row key: tenant and account id joined by a colon (ids are unique per tenant only). */
export const rowKey = (row: Pick<PlatformAccount, 'tenantId' | 'id'>) => `${row.tenantId}:${row.id}`
