// The columns of the two tenant tables.
import type { TableColumn } from '@/core/table'
import type { DeletedTenant, Tenant } from './api'

export const tenantColumns: TableColumn<Tenant>[] = [
  { key: 'name', title: '租户名称', minWidth: 220 },
  { key: 'code', title: '租户编码', width: 120 },
  { key: 'bindingCode', title: '客服系统绑定码', width: 220 },
  { key: 'enabled', title: '状态', width: 96 },
  { key: 'actions', title: '操作', width: 128 },
]

export const deletedColumns: TableColumn<DeletedTenant>[] = [
  { key: 'name', title: '租户名称', minWidth: 220 },
  { key: 'code', title: '租户编码', width: 120 },
  { key: 'deletedAt', title: '删除时间', width: 180 },
  { key: 'deletedBy', title: '删除人', width: 160 },
  { key: 'actions', title: '操作', width: 88 },
]
