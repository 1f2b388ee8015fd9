// The filters of the staff table: keyword, status and role name.
import type { FilterSchema } from '@/core/filters'

export function staffFilters(roleNames: () => string[]): FilterSchema[] {
  return [
    {
      type: 'input',
      field: 'keyword',
      label: '搜索员工',
      placeholder: '搜索姓名或登录账号',
      fixed: true,
      event: 'input',
    },
    {
      type: 'radio',
      field: 'status',
      label: '状态',
      options: [
        { label: '启用', value: 'enabled' },
        { label: '停用', value: 'disabled' },
      ],
    },
    {
      type: 'select',
      field: 'role',
      label: '角色',
      options: () => roleNames().map((name) => ({ label: name, value: name })),
    },
  ]
}
