// How the data-source panel words its lines: where the record came from, where each value came from, and each
// change of the field log.
import { formatDateTime, NONE } from '@/core/frame'
import type { DataSources, FieldChange, FieldSource, LinkedListing } from './api'

export const SOURCE_LABELS: Readonly<Record<string, string>> = {
  history: '升级推定',
  manual: '人工',
  pangxie: '螃蟹',
  panzhi: '盼之',
  'platform-shelved': '平台首次上架时间',
  stock: '确认入库',
}

export const sourceLabel = (source: string) => SOURCE_LABELS[source] ?? source

/** Fields whose values are times. */
const TIME_FIELDS = new Set(['acquiredAt', 'stockedAt', 'recoveryPaidAt'])

export function entryLine(entry: DataSources['entry']): string {
  if (entry.source === 'sync')
    return `${entry.channelName}同步新建 · 平台商品 ${entry.productCode || entry.productId} · ${formatDateTime(entry.syncedAt)}`
  return `本地录入 · ${entry.createdBy} · ${formatDateTime(entry.createdAt)}`
}

export function fieldValue(field: FieldSource): string {
  if (field.value === '') return '未知'
  return TIME_FIELDS.has(field.field) ? formatDateTime(field.value) : field.value
}

export function fieldProvenance(field: FieldSource): string {
  const source = field.source ? sourceLabel(field.source) : field.value === '' ? '待补录' : '来源未记录'
  return field.at ? `${source} · ${formatDateTime(field.at)}` : source
}

export function listingState(listing: LinkedListing): string {
  if (listing.unlinkedAt) return '已解除关联'
  if (listing.withdrawnAt) return '已撤下'
  return '已关联'
}

export function changeLine(change: FieldChange): string {
  const shown = (value: string) => (value === '' ? NONE : value)
  return `${change.label || change.field}：${shown(change.before)} → ${shown(change.after)}`
}

export function changeMeta(change: FieldChange): string {
  return [
    change.source ? sourceLabel(change.source) : '',
    change.reason,
    change.operator,
    formatDateTime(change.createdAt),
  ]
    .filter((part) => part !== '')
    .join(' · ')
}
