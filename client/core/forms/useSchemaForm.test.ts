import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { z } from 'zod'
import { ApiError } from '@/core/api'
import { accessibilityProblems } from '@/core/testing/axe'
import { fieldOfPath, schemaMessages, useSchemaForm, type FieldProblem } from './useSchemaForm'

vi.mock('vue-sonner', () => ({ toast: Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn() }) }))
import { toast } from 'vue-sonner'

const schema = z
  .object({
    name: z.string().trim().min(1, '请输入名称').max(20, '名称最多 20 个字'),
    password: z.string().min(8, '密码至少 8 位'),
    views: z.array(z.object({ name: z.string() })),
  })
  .superRefine((values, context) => {
    if (values.password === values.name)
      context.addIssue({ code: 'custom', path: ['password'], message: '密码不能与名称相同' })
  })

type Action = (values: z.output<typeof schema>) => Promise<void>

/** A small form as a page writes it: labelled inputs, each message under its input and tied to it. */
function mountForm(action: Action, invalid?: (problem: FieldProblem) => void) {
  let form!: ReturnType<typeof useSchemaForm<typeof schema>>
  const Form = defineComponent({
    setup() {
      form = useSchemaForm(schema, { initialValues: { name: '', password: '', views: [{ name: 'a' }, { name: 'b' }] } })
      const submit = form.submit(action, { invalid })
      const field = (key: 'name' | 'password', label: string) => [
        h('label', { for: key }, label),
        h('input', {
          id: key,
          value: form.fields[key],
          'aria-invalid': form.errors.value[key] ? 'true' : undefined,
          'aria-describedby': form.errors.value[key] ? `${key}-message` : undefined,
          onInput: (event: Event) => (form.fields[key] = (event.target as HTMLInputElement).value),
        }),
        form.errors.value[key] ? h('p', { id: `${key}-message` }, form.errors.value[key]) : null,
      ]
      return () =>
        h('form', { 'aria-label': '新建', onSubmit: (event: Event) => (event.preventDefault(), void submit()) }, [
          ...field('name', '名称'),
          ...field('password', '密码'),
          form.errors.value['views[1].name'] ? h('p', { role: 'alert' }, form.errors.value['views[1].name']) : null,
          h('button', { type: 'submit', disabled: form.submitting.value }, '保存'),
        ])
    },
  })
  const wrapper = mount(Form, { attachTo: document.body })
  return { wrapper, form: () => form }
}

async function settle() {
  await vi.advanceTimersByTimeAsync(20)
  await flushPromises()
}

const input = (id: string) => document.getElementById(id) as HTMLInputElement
async function type(id: string, text: string) {
  input(id).value = text
  input(id).dispatchEvent(new Event('input'))
  await settle()
}
async function send() {
  document.querySelector('form')!.dispatchEvent(new Event('submit'))
  await settle()
}
const messageOf = (id: string) => {
  const described = input(id).getAttribute('aria-describedby')
  return described ? document.getElementById(described)?.textContent : undefined
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('a schema form', () => {
  it('shows nothing before the first send, then every message live, tied to its input', async () => {
    const action = vi.fn<Action>(async () => undefined)
    const invalid = vi.fn()
    mountForm(action, invalid)
    await type('name', '  ')
    expect(messageOf('name')).toBeUndefined()

    await send()
    expect(action).not.toHaveBeenCalled()
    expect(invalid).toHaveBeenCalledWith({ field: 'name', message: '请输入名称' })
    expect(messageOf('name')).toBe('请输入名称')
    expect(messageOf('password')).toBe('密码至少 8 位')
    expect(input('name').getAttribute('aria-invalid')).toBe('true')
    // axe waits on real timers
    vi.useRealTimers()
    expect(await accessibilityProblems(document.body)).toEqual([])
    vi.useFakeTimers()

    await type('name', '星河')
    expect(messageOf('name')).toBeUndefined()
    await type('password', '星河')
    expect(messageOf('password')).toBe('密码至少 8 位')
  })

  it('sends the schema’s output once, however often it is pressed, and hides the messages again', async () => {
    let finish!: () => void
    const action = vi.fn<Action>(() => new Promise<void>((resolve) => (finish = resolve)))
    const { form } = mountForm(action)
    await send()
    await type('name', '  星河  ')
    await type('password', 'Passw0rd!')
    await send()
    await send()
    expect(action).toHaveBeenCalledTimes(1)
    expect(action.mock.calls[0][0]).toEqual({
      name: '星河',
      password: 'Passw0rd!',
      views: [{ name: 'a' }, { name: 'b' }],
    })
    expect(form().submitting.value).toBe(true)
    finish()
    await settle()
    expect(form().submitting.value).toBe(false)
    await type('password', 'x')
    expect(messageOf('password')).toBeUndefined()
  })

  it('puts the service’s field message on its input, with the toast, until the user edits that field', async () => {
    const refusal = new ApiError(400, 'VALIDATION_ERROR', '该名称已被使用', 'r-1', 'name')
    const { form } = mountForm(async () => {
      form().setValues({ password: '' })
      throw refusal
    })
    await type('name', '星河')
    await type('password', 'Passw0rd!')
    await send()
    expect(messageOf('name')).toBe('该名称已被使用')
    expect(form().firstError.value).toEqual({ field: 'name', message: '该名称已被使用' })
    expect(input('password').value).toBe('')
    // the cleared password says nothing until the next send
    expect(messageOf('password')).toBeUndefined()
    expect(toast.error).toHaveBeenCalledTimes(1)
    expect(toast.error).toHaveBeenCalledWith('该名称已被使用', expect.anything())

    await type('password', 'Passw0rd!2')
    expect(messageOf('name')).toBe('该名称已被使用')
    await type('name', '星河二号')
    expect(messageOf('name')).toBeUndefined()
  })

  it.each([
    ['a nested path lands on its entry', 'views[1].name', 'views[1].name'],
    ['a field the form does not hold stays with the toast', 'client', undefined],
    ['no field at all', '', undefined],
  ])('%s', async (_name, field, shownAt) => {
    const { form } = mountForm(async () => {
      throw new ApiError(400, 'VALIDATION_ERROR', '第 2 个视图：名称重复', 'r-2', field)
    })
    await type('name', '星河')
    await type('password', 'Passw0rd!')
    await send()
    expect(Object.keys(form().errors.value)).toEqual(shownAt ? [shownAt] : [])
    expect(document.querySelector('[role="alert"]')?.textContent).toBe(shownAt ? '第 2 个视图：名称重复' : undefined)
  })

  it('resets to the starting values without messages', async () => {
    const { form } = mountForm(async () => undefined)
    await type('name', '星河')
    await send()
    expect(messageOf('password')).toBe('密码至少 8 位')
    form().reset()
    await settle()
    expect([input('name').value, messageOf('password')]).toEqual(['', undefined])
  })
})

describe('paths and messages without a form', () => {
  it.each([
    ['password', 'password'],
    ['views[2].name', 'views'],
    ['attribute.level', 'attribute'],
  ])('%s belongs to %s', (path, field) => {
    expect(fieldOfPath(path)).toBe(field)
  })

  it('gives the first message of each failing path', () => {
    expect(schemaMessages(schema, { name: '', password: '', views: [{ name: 1 }] })).toEqual({
      name: '请输入名称',
      password: '密码至少 8 位',
      'views[0].name': 'Expected string, received number',
    })
    expect(schemaMessages(schema, { name: 'a', password: '12345678', views: [] })).toEqual({})
  })
})
