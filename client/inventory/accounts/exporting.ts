// The export dialog's fields (in the service's column order), the query it sends and the file it saves.
export interface ExportField {
  key: string
  label: string
  group: '金额' | '账号资料' | '人员与时间'
  preselected: boolean
  sumLabel?: string
  example: string
}

export const EXPORT_FIELDS: readonly ExportField[] = [
  { key: 'loginAccount', label: '游戏账号', group: '账号资料', preselected: true, example: '******' },
  { key: 'uid', label: 'UID', group: '账号资料', preselected: false, example: '10086001' },
  { key: 'accountTypeName', label: '账号类型', group: '账号资料', preselected: true, example: '安卓QQ' },
  { key: 'serverName', label: '区服', group: '账号资料', preselected: true, example: '国际服 / 美服' },
  { key: 'status', label: '流转状态', group: '账号资料', preselected: true, example: '已售出' },
  { key: 'accountStatus', label: '账号状态', group: '账号资料', preselected: true, example: '正常' },
  { key: 'realNameStatus', label: '实名状态', group: '账号资料', preselected: true, example: '可二次' },
  { key: 'tagIds', label: '账号标签', group: '账号资料', preselected: false, example: '优质库存' },
  { key: 'gameAttributes', label: '游戏属性', group: '账号资料', preselected: true, example: '按游戏展开' },
  { key: 'costPrice', label: '回收价', group: '金额', preselected: true, sumLabel: '总回收价', example: '100.00' },
  { key: 'acquiredAt', label: '收号时间', group: '人员与时间', preselected: false, example: '12-01 09:30' },
  { key: 'recoveryChannelId', label: '收号渠道', group: '人员与时间', preselected: false, example: '自营渠道' },
  { key: 'recoveryEmployeeId', label: '回收客服', group: '人员与时间', preselected: true, example: '示例客服' },
  { key: 'sellingPrice', label: '报价', group: '金额', preselected: true, sumLabel: '总报价', example: '180.00' },
  { key: 'salePrice', label: '出售价', group: '金额', preselected: false, sumLabel: '总出售价', example: '165.00' },
  { key: 'soldAt', label: '出售时间', group: '人员与时间', preselected: false, example: '12-05 14:20' },
  { key: 'updatedAt', label: '更新时间', group: '人员与时间', preselected: true, example: '12-05 14:30' },
]
export const EXPORT_GROUPS = ['金额', '账号资料', '人员与时间'] as const

export function exportFieldsFor(seesCost: boolean): ExportField[] {
  return EXPORT_FIELDS.filter((field) => seesCost || field.key !== 'costPrice')
}

/** The chosen keys comma-joined in the service's order, or "none". */
export function fieldsParameter(chosen: readonly string[]): string {
  const keys = EXPORT_FIELDS.map((field) => field.key).filter((key) => chosen.includes(key))
  return keys.length > 0 ? keys.join(',') : 'none'
}

/** The preview sketch is max(630, 108 × columns) px wide. */
export const previewWidth = (columns: number) => Math.max(630, 108 * columns)

/** Saves base64 data under the file name and type. */
export function saveFile(file: { fileName: string; mimeType: string; data: string }, doc: Document = document): void {
  const bytes = Uint8Array.from(atob(file.data), (c) => c.charCodeAt(0))
  const url = URL.createObjectURL(new Blob([bytes], { type: file.mimeType }))
  const link = doc.createElement('a')
  link.href = url
  link.download = file.fileName
  doc.body.appendChild(link)
  link.click()
  link.remove()
  setTimeout(() => URL.revokeObjectURL(url), 10_000)
}
