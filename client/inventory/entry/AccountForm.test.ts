import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import type { AttributeForm, Game, GameServer } from '@/catalog/api'
import { useConfirmations } from '@/core/dialogs'
import { TooltipProvider } from '@/core/ui'
import { useIdentityStore } from '@/core/session/identityStore'
import { accessibilityProblems } from '@/core/testing/axe'
import AccountForm from './AccountForm.vue'
import type { StoredAccount } from './fields'

const game = (id: string, name: string): Game => ({
  id,
  name,
  code: id,
  enabled: true,
  vendor: '',
  iconUrl: '',
  coverUrl: '',
  fieldSettings: { password: { required: false }, realNameStatus: { required: false } },
  accountTypes: [],
})
const games = [game('g1', '王者荣耀'), game('g2', '原神')]
const servers: GameServer[] = []
const form: AttributeForm = {
  groups: [],
  definitions: [
    {
      id: 'zone',
      code: 'zone',
      label: '区服名',
      controlType: 'text',
      valueType: 'string',
      rules: {},
      sortOrder: 0,
      enabled: true,
      requiredOnIntake: true,
      requiredOnListing: false,
      isPublic: false,
      filterable: false,
    },
    {
      id: 'level',
      code: 'level',
      label: '等级',
      controlType: 'number',
      valueType: 'number',
      rules: { max: 150 },
      sortOrder: 1,
      enabled: true,
      requiredOnIntake: false,
      requiredOnListing: false,
      isPublic: false,
      filterable: false,
    },
  ],
  options: [],
}
const stored: StoredAccount = { id: 'a1', gameId: 'g1', loginAccount: 'player', gameAttributes: { level: 30 } }

type Exposed = InstanceType<typeof AccountForm>

function render(props: Record<string, unknown>) {
  const load = vi.fn(async () => form)
  const exposed = ref<Exposed>()
  const wrapper = mount(
    defineComponent({
      setup: () => () =>
        h(TooltipProvider, () => h(AccountForm, { ref: exposed, games, servers, loadAttributeForm: load, ...props })),
    }),
    { attachTo: document.body },
  )
  return { wrapper, load, form: () => exposed.value! }
}

beforeEach(() => {
  setActivePinia(createPinia())
  useIdentityStore().apply({
    username: 'u',
    isAdmin: false,
    roles: [],
    workspace: 'tenant',
    permissions: ['account.create'],
  })
})

describe('the account form', () => {
  it('requires an intake attribute when creating, not when editing, and names every field', async () => {
    const created = render({ mode: 'create', preset: { gameId: 'g1', loginAccount: 'p1' } })
    await flushPromises()
    expect(await created.form().collect()).toBeNull()
    expect(created.wrapper.text()).toContain('请填写区服名')
    expect(await accessibilityProblems(created.wrapper.element)).toEqual([])

    const edited = render({ mode: 'edit', account: stored })
    await flushPromises()
    const body = await edited.form().collect()
    expect(body).not.toBeNull()
    expect(body).not.toHaveProperty('gameAttributes')
    expect(edited.wrapper.text()).toContain('新密码（留空保持）')
  })

  it('collects the typed values with only the attributes given', async () => {
    const { wrapper, form: exposed } = render({ mode: 'create', preset: { gameId: 'g1' } })
    await flushPromises()
    await wrapper.get('input[placeholder="请输入游戏账号"]').setValue(' new-01 ')
    await wrapper.get('input[placeholder="请输入区服名"]').setValue('Q区')
    const body = await exposed().collect()
    expect(body).toMatchObject({ gameId: 'g1', loginAccount: 'new-01', tagIds: [], gameAttributes: { zone: 'Q区' } })
    expect(exposed().summary).toMatchObject({ account: 'new-01', game: '王者荣耀' })
  })

  it('asks before switching a chosen game; cancelling keeps the game and its attributes', async () => {
    const {
      wrapper,
      load,
      form: exposed,
    } = render({ mode: 'create', preset: { gameId: 'g1', gameAttributes: { zone: 'Q区' } } })
    await flushPromises()
    const confirmations = useConfirmations()
    const game = wrapper.findComponent({ name: 'StandardFieldControl' })
    game.vm.$emit('update:modelValue', 'g2')
    await flushPromises()
    expect(confirmations.open[0]).toMatchObject({
      title: '确认切换游戏',
      confirmText: '确认切换',
      cancelText: '取消切换',
    })
    confirmations.open[0].resolve(false)
    await flushPromises()
    expect(exposed().snapshot.gameId).toBe('g1')
    expect(exposed().copyValues().gameAttributes).toEqual({ zone: 'Q区' })

    game.vm.$emit('update:modelValue', 'g2')
    await flushPromises()
    confirmations.open[0].resolve(true)
    await flushPromises()
    expect(exposed().snapshot.gameId).toBe('g2')
    expect(exposed().copyValues().gameAttributes).toEqual({})
    expect(load).toHaveBeenLastCalledWith('g2')
  })

  it('puts a service refusal on its field', async () => {
    const { wrapper, form: exposed } = render({
      mode: 'create',
      preset: { gameId: 'g1', loginAccount: 'p', gameAttributes: { zone: 'Q' } },
    })
    await flushPromises()
    const { ApiError } = await import('@/core/api')
    const ok = await exposed().send(async () => {
      throw new ApiError(
        409,
        'ACCOUNT_DUPLICATE',
        '该游戏账号已在库，编码 A00001（待上架），不能重复录入',
        '',
        'loginAccount',
      )
    })
    expect(ok).toBe(false)
    const login = wrapper.get('input[placeholder="请输入游戏账号"]')
    expect(login.attributes('aria-invalid')).toBe('true')
    expect(wrapper.text()).toContain('该游戏账号已在库，编码 A00001（待上架），不能重复录入')
  })

  it('read-only shows each value as text, "—" when empty, and lets the owner render chosen fields', async () => {
    const account: StoredAccount = { ...stored, uid: '', negotiable: false, notes: '老客户' }
    const wrapper = mount(
      defineComponent({
        setup: () => () =>
          h(TooltipProvider, () =>
            h(
              AccountForm,
              { mode: 'edit', account, games, servers, readonly: true, loadAttributeForm: async () => form },
              {
                value: ({ field, text }: { field: string; text: string }) =>
                  field === 'loginAccount' ? h('button', { type: 'button' }, `复制 ${text}`) : undefined,
              },
            ),
          ),
      }),
      { attachTo: document.body },
    )
    await flushPromises()
    const shown = (key: string) => wrapper.get(`[data-field="${key}"]`).text()
    expect(wrapper.get('[data-field="loginAccount"] button').text()).toBe('复制 player')
    expect(shown('uid')).toContain('—')
    expect(shown('negotiable')).toContain('否')
    expect(shown('notes')).toContain('老客户')
    for (const key of ['loginAccount', 'password', 'notes', 'productDescription'])
      expect(wrapper.findAll(`[data-field="${key}"] input, [data-field="${key}"] textarea`)).toHaveLength(0)
  })
})
