// The filter bar of the active tenant list.
import type { FilterSchema } from '@/core/filters'

export const tenantFilters: FilterSchema[] = [
  {
    type: 'input',
    field: 'keyword',
    label: '搜索租户',
    placeholder: '搜索租户名称或编码',
    fixed: true,
    event: 'input',
  },
  {
    type: 'select',
    field: 'status',
    label: '状态',
    options: [
      { label: '启用', value: 'enabled' },
      { label: '停用', value: 'disabled' },
    ],
  },
]
