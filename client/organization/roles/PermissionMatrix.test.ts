import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { TooltipProvider } from 'reka-ui'
import { defineComponent, h, type PropType } from 'vue'
import { accessibilityProblems } from '@/core/testing/axe'
import PermissionMatrix from './PermissionMatrix.vue'
import { matrixGroups, type CatalogModule } from './matrix'

const modules: CatalogModule[] = [
  {
    title: '账号库存',
    pages: [
      {
        id: 'accounts',
        title: '账号管理',
        items: [
          { id: 'account.view', label: '查看账号' },
          { id: 'account.create', label: '录入账号' },
          { id: 'account.export', label: '导出账号', disabled: true },
        ],
      },
      {
        id: 'stats',
        title: '统计报表',
        items: [{ id: 'statistics.view', label: '查看统计报表', disabled: true }],
      },
    ],
  },
]

const Host = defineComponent({
  props: { selected: { type: Array as PropType<string[]>, required: true }, disabled: Boolean },
  setup: (props) => () =>
    h(TooltipProvider, null, () =>
      h(PermissionMatrix, {
        groups: matrixGroups(modules),
        selected: props.selected,
        disabled: props.disabled,
        label: '角色权限矩阵',
      }),
    ),
})

function mountMatrix(selected: string[], disabled = false) {
  return mount(Host, { props: { selected, disabled }, attachTo: document.body })
}
const changes = (wrapper: ReturnType<typeof mountMatrix>) =>
  wrapper.findComponent(PermissionMatrix).emitted<[string[], boolean]>('change')

const box = (wrapper: ReturnType<typeof mountMatrix>, name: string) => wrapper.get(`[aria-label="${name}"]`)

describe('the permission matrix', () => {
  it('names every checkbox after its set or its page and item, and passes the accessibility check', async () => {
    const wrapper = mountMatrix(['account.view'])
    expect(wrapper.get('table').attributes('aria-label')).toBe('角色权限矩阵')
    expect(wrapper.get('label').text()).toBe('全选权限')
    for (const name of ['账号库存全部权限', '账号管理全部权限', '账号管理：查看账号', '统计报表：查看统计报表'])
      expect(box(wrapper, name).attributes('role')).toBe('checkbox')
    expect(await accessibilityProblems(wrapper.element)).toEqual([])
    wrapper.unmount()
  })

  it('shows a set as partly held, and a page of disabled items by what is held of them', () => {
    const wrapper = mountMatrix(['account.view', 'statistics.view'])
    expect(box(wrapper, '账号管理全部权限').attributes('aria-checked')).toBe('mixed')
    const stats = box(wrapper, '统计报表全部权限')
    expect(stats.attributes('aria-checked')).toBe('true')
    expect(stats.attributes('disabled')).toBeDefined()
    wrapper.unmount()
  })

  it('toggles only the enabled items of a set and reports whether it was a check', async () => {
    const wrapper = mountMatrix(['account.export'])
    await box(wrapper, '账号管理全部权限').trigger('click')
    const [selection, checked] = changes(wrapper)![0]
    expect(new Set(selection)).toEqual(new Set(['account.export', 'account.view', 'account.create']))
    expect(checked).toBe(true)

    await wrapper.setProps({ selected: ['account.view', 'account.create', 'account.export'] })
    await box(wrapper, '账号管理全部权限').trigger('click')
    expect(changes(wrapper)![1]).toEqual([['account.export'], false])
    wrapper.unmount()
  })

  it('takes no change at all while disabled', async () => {
    const wrapper = mountMatrix([], true)
    for (const name of ['全选权限', '账号管理全部权限', '账号管理：查看账号']) {
      const target = name === '全选权限' ? wrapper.get('button[role="checkbox"]') : box(wrapper, name)
      expect(target.attributes('disabled')).toBeDefined()
      await target.trigger('click')
    }
    expect(changes(wrapper)).toBeUndefined()
    wrapper.unmount()
  })
})
