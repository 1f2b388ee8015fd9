import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, nextTick, ref } from 'vue'
import RememberedNameInput from './RememberedNameInput.vue'

const far = Date.now() + 1e9
const remembered = [
  { username: 'ADmin01', expires: far },
  { username: 'operator', expires: far },
]

function mountField(initial = '') {
  const value = ref(initial)
  const Host = defineComponent({
    components: { RememberedNameInput },
    setup: () => ({ value, remembered }),
    template: `<RememberedNameInput id="name" v-model="value" :remembered="remembered" placeholder="请输入登录账号" />`,
  })
  const wrapper = mount(Host, { attachTo: document.body })
  return { wrapper, value, input: wrapper.get('input[role="combobox"]') }
}

const spoken = (node: Element) => node.textContent?.trim()
const options = () => Array.from(document.querySelectorAll('[role="option"]'), spoken)

describe('the "最近登录" suggestions', () => {
  it('open only while the field has focus, and list matching names', async () => {
    const { input } = mountField()
    expect(document.querySelector('[role="listbox"]')).toBeNull()
    await input.trigger('focus')
    expect(document.body.textContent).toContain('最近登录')
    expect(options()).toEqual(['ADmin01', 'operator'])
    expect(input.attributes('aria-expanded')).toBe('true')

    await input.setValue('ad')
    expect(options()).toEqual(['ADmin01'])

    await input.trigger('blur')
    expect(document.querySelector('[role="listbox"]')).toBeNull()
    expect(input.attributes('aria-expanded')).toBe('false')
  })

  it('Escape closes the list; typing opens it again', async () => {
    const { input } = mountField()
    await input.trigger('focus')
    await input.trigger('keydown', { key: 'Escape' })
    expect(document.querySelector('[role="listbox"]')).toBeNull()
    await input.setValue('op')
    expect(options()).toEqual(['operator'])
  })

  it('choosing a name by click or by keyboard fills the field and closes the list', async () => {
    const { input, value } = mountField()
    await input.trigger('focus')
    await (document.querySelectorAll('[role="option"]')[1] as HTMLElement).click()
    await nextTick()
    expect(value.value).toBe('operator')
    expect(document.querySelector('[role="listbox"]')).toBeNull()

    await input.setValue('')
    await input.trigger('keydown', { key: 'ArrowDown' })
    expect(spoken(document.querySelector('[role="option"][aria-selected="true"]')!)).toBe('ADmin01')
    await input.trigger('keydown', { key: 'Enter' })
    expect(value.value).toBe('ADmin01')
  })

  it('no matching name, no list', async () => {
    const { input } = mountField('zzz')
    await input.trigger('focus')
    expect(document.querySelector('[role="listbox"]')).toBeNull()
    expect(input.attributes('aria-expanded')).toBe('false')
  })
})
