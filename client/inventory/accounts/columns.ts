// The inventory table's columns: key, header and minimum width, with the cost columns only for users who see
// costs and the recovery columns only on the recovery tab.
import type { TableColumn } from '@/core/table'
import type { GameAccount } from '../api'
import type { TabKey } from './tabs'

// The table lays its columns out at fixed widths (fast for long pages), so each column's minimum is its width.
const column = (key: string, title: string, width: number, extra: Partial<TableColumn<GameAccount>> = {}) => ({
  key,
  title,
  width,
  minWidth: width,
  ...extra,
})

export const ALL_COLUMNS: readonly TableColumn<GameAccount>[] = [
  column('number', '编号', 160, { fixed: 'left', sorter: true }),
  column('game', '游戏', 140, { fixed: 'left' }),
  column('account', '账号', 170),
  column('accountType', '账号类型', 110),
  column('server', '区服', 110),
  column('recovery', '回收单', 90),
  column('recoverySettle', '回收结算', 160),
  column('recoveryPaid', '回收已结', 100),
  column('recoveryPayable', '回收应结', 110),
  column('recoveryOverpaid', '回收多结', 100),
  column('status', '流转状态', 110, { sorter: true }),
  column('phone', '手机号', 130),
  column('rebindCooldown', '换绑CD', 170),
  column('accountStatus', '账号状态', 90, { sorter: true }),
  column('statusReason', '问题号 / 作废原因', 200),
  column('realNameStatus', '实名状态', 100, { sorter: true }),
  column('sellingPrice', '报价', 160),
  column('costPrice', '回收价', 100),
  column('salePrice', '出售价', 100),
  column('orderNo', '订单号', 170),
  column('saleChannel', '销售平台', 100),
  column('refund', '退款', 90),
  column('profit', '利润', 100),
  column('employee', '回收客服', 100),
  column('recoveryChannel', '收号渠道', 120),
  column('acquiredAt', '入库时间', 150, { sorter: true }),
  column('updatedAt', '更新时间', 150, { sorter: true }),
  column('createdAt', '创建时间', 150, { sorter: true }),
  column('tags', '分发标签', 120),
  column('accountTags', '账号标签', 150),
  column('channels', '店铺', 200),
  column('cover', '商品首图', 90),
  column('dataStatus', '数据来源 / 整理', 200),
  column('notes', '账号备注', 150),
  column('stockAge', '库龄（天）', 150),
  column('listedDays', '在架天数', 150),
  column('expectedProfit', '预估毛利', 150),
  column('actions', '操作', 190, { fixed: 'right' }),
]

export const COST_COLUMNS = [
  'profit',
  'expectedProfit',
  'costPrice',
  'recoveryPaid',
  'recoveryPayable',
  'recoveryOverpaid',
]
export const RECOVERY_COLUMNS = ['recovery', 'recoverySettle', 'recoveryPaid', 'recoveryPayable', 'recoveryOverpaid']

export function columnsFor(tab: TabKey, seesCost: boolean): TableColumn<GameAccount>[] {
  return ALL_COLUMNS.filter(
    (c) => (seesCost || !COST_COLUMNS.includes(c.key)) && (tab === 'recovery' || !RECOVERY_COLUMNS.includes(c.key)),
  )
}

/** Where each tab keeps its hidden columns (per user, through the table's column visibility). */
export function columnsPrefix(tab: TabKey): string {
  return tab === 'manage'
    ? 'inventory-manage-v3'
    : tab === 'recovery'
      ? 'inventory-recovery-orders'
      : `inventory-${tab}`
}
