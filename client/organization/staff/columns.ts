// The columns of the staff table.
import type { TableColumn } from '@/core/table'
import type { StaffRow } from './rows'

export const staffColumns: TableColumn<StaffRow>[] = [
  { key: 'employee', title: '员工', width: 240 },
  { key: 'department', title: '所属部门', width: 140 },
  { key: 'roles', title: '角色', width: 220 },
  { key: 'status', title: '状态', width: 90 },
  { key: 'actions', title: '操作', width: 160 },
]
