import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { accessibilityProblems } from '@/core/testing/axe'
import type { AttributeDefinition, AttributeForm, ControlType, ValueType } from '../api'
import AttributeFields from './AttributeFields.vue'
import { attributeFields, type AttributeValues } from './fields'

const kinds: [ControlType, ValueType][] = [
  ['text', 'string'],
  ['textarea', 'string'],
  ['number', 'number'],
  ['datetime', 'datetime'],
  ['image', 'image'],
  ['select', 'option'],
  ['multi_select', 'option_list'],
  ['radio', 'option'],
  ['switch', 'boolean'],
  ['checkbox', 'boolean'],
  ['checkbox_group', 'option_list'],
]

function form(extra: Partial<AttributeDefinition> = {}): AttributeForm {
  return {
    groups: [],
    definitions: kinds.map(([controlType, valueType], i) => ({
      id: controlType,
      code: controlType,
      label: `字段${i}`,
      controlType,
      valueType,
      rules: {},
      sortOrder: i,
      enabled: true,
      requiredOnIntake: false,
      requiredOnListing: false,
      isPublic: false,
      filterable: false,
      ...extra,
    })),
    options: ['select', 'multi_select', 'radio', 'checkbox_group'].flatMap((attributeId) => [
      { id: `${attributeId}-1`, attributeId, code: 'a', label: '甲', enabled: true, sortOrder: 0 },
      { id: `${attributeId}-2`, attributeId, code: 'b', label: '乙', category: '类', enabled: true, sortOrder: 1 },
    ]),
  }
}

function render(source: AttributeForm, start: AttributeValues = {}) {
  const values = ref<AttributeValues>(start)
  const wrapper = mount(
    defineComponent({
      setup: () => () =>
        h(AttributeFields, {
          fields: attributeFields(source, values.value),
          check: { preview: 'intake' },
          modelValue: values.value,
          'onUpdate:modelValue': (next: AttributeValues) => (values.value = next),
        }),
    }),
    { attachTo: document.body },
  )
  return { wrapper, values }
}

describe('the attribute form', () => {
  it('names every control kind by its label and passes the accessibility check', async () => {
    const { wrapper } = render(form())
    for (const [i] of kinds.entries()) {
      const label = wrapper.findAll('label').find((l) => l.text().endsWith(`字段${i}`))
      expect(label, `字段${i}`).toBeDefined()
    }
    expect(wrapper.findAll('[role="radiogroup"]')).toHaveLength(2) // select and radio with few options as chips
    expect(wrapper.findAll('[role="group"]')).toHaveLength(2) // the two multiple choices
    expect(wrapper.findAll('[role="switch"]')).toHaveLength(2)
    expect(wrapper.text()).toContain('保存账号后可上传图片')
    expect(await accessibilityProblems(wrapper.element)).toEqual([])
  })

  it.each<[string, (el: HTMLElement) => Promise<void> | void, string, unknown]>([
    [
      'text',
      async (el) => {
        const input = el.querySelector('[data-field="attribute_text"] input') as HTMLInputElement
        input.value = '你好'
        input.dispatchEvent(new Event('input'))
      },
      'attribute_text',
      '你好',
    ],
    [
      'number',
      (el) => {
        const input = el.querySelector('[data-field="attribute_number"] input') as HTMLInputElement
        input.value = '12.5'
        input.dispatchEvent(new Event('input'))
      },
      'attribute_number',
      12.5,
    ],
    [
      'a radio chip',
      (el) => {
        const radios = el.querySelectorAll<HTMLInputElement>('[data-field="attribute_radio"] input[type="radio"]')
        radios[2].click() // "未填写", 甲, 乙
      },
      'attribute_radio',
      'radio-2',
    ],
    [
      'two chips of a multiple choice',
      async (el) => {
        for (const box of el.querySelectorAll<HTMLInputElement>('[data-field="attribute_multi_select"] input')) {
          box.click()
          await nextTick()
        }
      },
      'attribute_multi_select',
      ['multi_select-1', 'multi_select-2'],
    ],
    [
      'a switch',
      (el) => (el.querySelector('[data-field="attribute_switch"] [role="switch"]') as HTMLElement).click(),
      'attribute_switch',
      true,
    ],
  ])('%s writes the value of its kind', async (_, act, name, expected) => {
    const { wrapper, values } = render(form())
    await act(wrapper.element as HTMLElement)
    await wrapper.vm.$nextTick()
    expect(values.value[name]).toEqual(expected)
  })

  it('shows the level picker for whole numbers with close bounds, and the options with their category', () => {
    const source = form()
    source.definitions[2].rules = { min: 1, max: 5, integer: true }
    const { wrapper } = render(source)
    expect(wrapper.find('[data-field="attribute_number"] [role="combobox"]').exists()).toBe(true)
    expect(wrapper.find('[data-field="attribute_select"]').text()).toContain('类 / 乙')
  })

  it('keeps a disabled field with a value, read-only and marked', () => {
    const source = form()
    source.definitions[0].enabled = false
    const { wrapper } = render(source, { attribute_text: '旧值' })
    const field = wrapper.find('[data-field="attribute_text"]')
    expect(field.text()).toContain('字段0（已停用）')
    expect((field.find('input').element as HTMLInputElement).disabled).toBe(true)
  })
})
