import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { flushPromises, mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { accessibilityProblems } from '../testing/axe'
import {
  Badge,
  Button,
  Checkbox,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogTitle,
  DialogTrigger,
  Select,
} from '.'
import { TONES, toneClass } from './tones'

describe('Button', () => {
  it('is disabled and busy while loading, and forwards clicks otherwise', async () => {
    let clicks = 0
    const wrapper = mount(Button, {
      props: { loading: true, onClick: () => clicks++ },
      slots: { default: () => '保存' },
    })
    expect(wrapper.attributes('disabled')).toBeDefined()
    expect(wrapper.attributes('aria-busy')).toBe('true')
    expect(wrapper.attributes('type')).toBe('button')
    await wrapper.setProps({ loading: false })
    await wrapper.trigger('click')
    expect(clicks).toBe(1)
    expect(wrapper.attributes('aria-busy')).toBeUndefined()
  })

  it('as a link it marks itself disabled without the disabled attribute', () => {
    const wrapper = mount(Button, {
      props: { as: 'a', disabled: true },
      attrs: { href: '/x' },
      slots: { default: () => '打开' },
    })
    expect(wrapper.element.tagName).toBe('A')
    expect(wrapper.attributes('aria-disabled')).toBe('true')
    expect(wrapper.attributes('disabled')).toBeUndefined()
  })

  it('takes extra classes after its own', () => {
    expect(mount(Button, { props: { class: 'w-full' } }).classes()).toContain('w-full')
  })
})

describe('Checkbox and Select', () => {
  it('a checkbox follows its model', async () => {
    const checked = ref(false)
    const wrapper = mount(
      defineComponent({
        render: () =>
          h(Checkbox, {
            modelValue: checked.value,
            'onUpdate:modelValue': (v: unknown) => (checked.value = v === true),
            'aria-label': '选择',
          }),
      }),
    )
    await wrapper.get('[role="checkbox"]').trigger('click')
    expect(checked.value).toBe(true)
    expect(wrapper.get('[role="checkbox"]').attributes('aria-checked')).toBe('true')
  })

  it('a select opens from the keyboard and picks an option', async () => {
    const chosen = ref<string>()
    mount(
      defineComponent({
        render: () =>
          h(Select, {
            label: '状态',
            options: [
              { value: 'on', label: '启用' },
              { value: 'off', label: '停用' },
            ],
            modelValue: chosen.value,
            'onUpdate:modelValue': (v: unknown) => (chosen.value = v as string),
          }),
      }),
      { attachTo: document.body },
    )
    const trigger = document.querySelector<HTMLElement>('[role="combobox"]')!
    expect(trigger.getAttribute('aria-label')).toBe('状态')
    expect(trigger.textContent).toContain('请选择')
    trigger.focus()
    trigger.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    await flushPromises()
    const option = Array.from(document.querySelectorAll<HTMLElement>('[role="option"]')).find((o) =>
      o.textContent?.includes('停用'),
    )!
    option.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }))
    option.click()
    await flushPromises()
    expect(chosen.value).toBe('off')
  })
})

describe('Dialog', () => {
  it('opens named by its title, has a "关闭" button, and gives focus back to its trigger', async () => {
    mount(
      defineComponent({
        render: () =>
          h(Dialog, null, () => [
            h(DialogTrigger, null, () => '编辑'),
            h(DialogContent, null, () => [
              h(DialogTitle, null, () => '编辑账号'),
              h(DialogDescription, null, () => '修改账号资料'),
            ]),
          ]),
      }),
      { attachTo: document.body },
    )
    const trigger = document.querySelector<HTMLButtonElement>('button')!
    trigger.focus()
    trigger.click()
    await flushPromises()
    const dialog = document.querySelector<HTMLElement>('[role="dialog"]')!
    expect(document.getElementById(dialog.getAttribute('aria-labelledby')!)?.textContent).toBe('编辑账号')
    expect(dialog.contains(document.activeElement)).toBe(true)
    expect(await accessibilityProblems(dialog)).toEqual([])
    dialog.querySelector<HTMLButtonElement>('button[aria-label="关闭"]')!.click()
    await flushPromises()
    expect(document.querySelector('[role="dialog"]')).toBeNull()
    expect(document.activeElement).toBe(trigger)
  })
})

const theme = readFileSync(join(__dirname, 'theme.css'), 'utf8')

describe('tones', () => {
  it('every tone class names a colour token that the theme defines', () => {
    for (const tone of TONES) {
      for (const part of ['bg', 'ink']) expect(theme).toMatch(new RegExp(`--color-tone-${tone}-${part}:\\s*\\S`))
      expect(toneClass(tone)).toBe(`bg-tone-${tone}-bg text-tone-${tone}-ink`)
      expect(mount(Badge, { props: { tone }, slots: { default: () => '状态' } }).classes()).toContain(
        `bg-tone-${tone}-bg`,
      )
    }
  })
})
