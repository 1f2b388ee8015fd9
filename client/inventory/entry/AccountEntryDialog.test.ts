import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { fetchAttributeForm, type AttributeForm, type Game } from '@/catalog/api'
import { ApiError } from '@/core/api'
import { useConfirmations } from '@/core/dialogs'
import { useIdentityStore } from '@/core/session/identityStore'
import { accessibilityProblems } from '@/core/testing/axe'
import { TooltipProvider } from '@/core/ui'
import { saveAccount } from '../detail/api'
import AccountEntryDialog from './AccountEntryDialog.vue'
import { checkIntake, createAccount, fetchAccount, uploadScreenshot } from './api'
import StandardFieldControl from './parts/StandardFieldControl.vue'

const toasts = vi.hoisted(() => [] as string[])
vi.mock('vue-sonner', () => ({
  toast: Object.assign((text: string) => toasts.push(text), {
    success: (text: string) => toasts.push(text),
    error: (text: string) => toasts.push(text),
    warning: (text: string) => toasts.push(text),
  }),
}))
vi.mock('./api', () => ({
  createAccount: vi.fn(),
  fetchAccount: vi.fn(),
  uploadScreenshot: vi.fn(),
  checkIntake: vi.fn(async () => ({ history: [] })),
}))
vi.mock('../detail/api', () => ({ saveAccount: vi.fn() }))
vi.mock('@/catalog/api', async (original) => ({
  ...(await original<typeof import('@/catalog/api')>()),
  fetchAttributeForm: vi.fn(async () => ({ groups: [], definitions: [], options: [] })),
}))

const games: Game[] = [
  {
    id: 'g1',
    name: '王者荣耀',
    code: 'WZ',
    enabled: true,
    vendor: '',
    iconUrl: '',
    coverUrl: '',
    fieldSettings: { realNameStatus: { required: false } },
    accountTypes: [{ code: 'QQ', name: '安卓QQ', enabled: true, sortOrder: 0 }],
  },
]

const imageForm: AttributeForm = {
  groups: [],
  definitions: [
    {
      id: 'shots',
      code: 'shots',
      label: '战绩截图',
      controlType: 'image',
      valueType: 'image',
      rules: {},
      sortOrder: 0,
      enabled: true,
      requiredOnIntake: false,
      requiredOnListing: false,
      isPublic: false,
      filterable: false,
    },
  ],
  options: [],
}

function render(props: { screenshots?: boolean } = {}) {
  const open = ref(true)
  const saved: string[][] = []
  const wrapper = mount(
    defineComponent({
      setup: () => () =>
        h(TooltipProvider, () =>
          h(AccountEntryDialog, {
            open: open.value,
            'onUpdate:open': (v: boolean) => (open.value = v),
            onSaved: (ids: string[]) => saved.push(ids),
            games,
            servers: [],
            ...props,
          }),
        ),
    }),
    { attachTo: document.body },
  )
  return { wrapper, open, saved }
}

// Every entry's form stays mounted; the one shown is the active tab panel.
const byPlaceholder = (text: string) =>
  document.querySelector<HTMLInputElement>(
    `[role="dialog"] [role="tabpanel"][data-state="active"] input[placeholder="${text}"]`,
  )!
async function type(text: string, value: string) {
  const input = byPlaceholder(text)
  input.value = value
  input.dispatchEvent(new Event('input'))
  await flushPromises()
}
const controlOf = (wrapper: VueWrapper, key: string) =>
  wrapper.findAllComponents(StandardFieldControl).find((c) => (c.props('field') as { key: string }).key === key)!
async function choose(wrapper: VueWrapper, key: string, value: string) {
  controlOf(wrapper, key).vm.$emit('update:modelValue', value)
  await flushPromises()
}
const button = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find(
    (b) => b.textContent?.trim() === name,
  )!

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  useIdentityStore().apply({
    username: 'u',
    isAdmin: false,
    roles: [],
    workspace: 'tenant',
    permissions: ['account.create'],
  })
  vi.mocked(createAccount).mockReset()
  vi.mocked(uploadScreenshot).mockReset()
  vi.mocked(saveAccount).mockReset()
  vi.mocked(fetchAttributeForm).mockResolvedValue({ groups: [], definitions: [], options: [] })
  vi.mocked(fetchAccount).mockReset()
  vi.mocked(checkIntake).mockReset().mockResolvedValue({ history: [] })
  toasts.length = 0
})

describe('the entry dialog', () => {
  it('retries a refused entry under the same key, then starts afresh with the same game and type', async () => {
    const { wrapper, saved } = render()
    await flushPromises()
    expect(document.activeElement).toBe(byPlaceholder('请输入游戏账号'))
    expect(await accessibilityProblems(document.querySelector('[role="dialog"]')!)).toEqual([])

    await choose(wrapper, 'gameId', 'g1')
    await choose(wrapper, 'accountType', 'QQ')
    await type('请输入游戏账号', 'p-1')
    await type('请输入游戏密码', 'secret')
    vi.mocked(createAccount)
      .mockRejectedValueOnce(
        new ApiError(
          409,
          'ACCOUNT_DUPLICATE',
          '该游戏账号已在库，编码 A00001（待上架），不能重复录入',
          '',
          'loginAccount',
        ),
      )
      .mockResolvedValueOnce({ id: 'acc-1', number: 'A00002', cycle: 1 })

    // Saving runs through several turns of the event loop (validation, the create, focusing the first error).
    button('保存入库').click()
    await vi.waitFor(() => expect(byPlaceholder('请输入游戏账号').getAttribute('aria-invalid')).toBe('true'))
    expect(saved).toEqual([])
    expect(byPlaceholder('请输入游戏账号').value).toBe('p-1')

    button('保存入库').click()
    await vi.waitFor(() => expect(saved).toEqual([['acc-1']]))
    await flushPromises()
    const [first, second] = vi.mocked(createAccount).mock.calls
    expect(second[1]).toBe(first[1])
    expect(second[0]).toMatchObject({ gameId: 'g1', accountType: 'QQ', loginAccount: 'p-1', password: 'secret' })

    expect(byPlaceholder('请输入游戏账号').value).toBe('')
    expect(controlOf(wrapper, 'gameId').props('modelValue')).toBe('g1')
    expect(controlOf(wrapper, 'accountType').props('modelValue')).toBe('QQ')
    expect(document.activeElement).toBe(byPlaceholder('请输入游戏账号'))
  })

  it('asks before closing with unsaved entries', async () => {
    const { open } = render()
    await flushPromises()
    await type('请输入游戏账号', 'p-1')
    button('取消').click()
    await flushPromises()
    const confirmations = useConfirmations()
    expect(confirmations.open[0]).toMatchObject({
      title: '确认关闭',
      description: '1 个账号的资料尚未保存，关闭后将丢失',
      confirmText: '关闭',
      cancelText: '继续填写',
    })
    confirmations.open[0].resolve(false)
    await flushPromises()
    expect(open.value).toBe(true)
  })

  it('with several entries, an invalid one is shown and nothing is sent; removing a filled one asks first', async () => {
    const { wrapper } = render()
    await flushPromises()
    await choose(wrapper, 'gameId', 'g1')
    await choose(wrapper, 'accountType', 'QQ')
    await type('请输入游戏账号', 'p-1')
    await type('请输入游戏密码', 'secret')

    button('添加账号').click()
    await flushPromises()
    const tabs = () => [...document.querySelectorAll('[role="dialog"] [role="tab"]')]
    expect(tabs()).toHaveLength(2)
    expect(tabs()[1].getAttribute('aria-selected')).toBe('true')
    // The new entry takes over the game and the type of the last one.
    expect(controlOf(wrapper, 'accountType').props('modelValue')).toBe('QQ')

    tabs()[0].dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    await flushPromises()
    expect(tabs()[0].getAttribute('aria-selected')).toBe('true')
    button('全部保存入库（2）').click()
    await vi.waitFor(() => expect(toasts).toContain('账号2 资料未填写正确'))
    expect(tabs()[1].getAttribute('aria-selected')).toBe('true')
    expect(byPlaceholder('请输入游戏账号').getAttribute('aria-invalid')).toBe('true')
    expect(createAccount).not.toHaveBeenCalled()

    await type('请输入游戏账号', 'p-2')
    button('移除账号2').click()
    await flushPromises()
    const confirmations = useConfirmations()
    expect(confirmations.open[0]).toMatchObject({
      title: '移除账号2',
      description: '账号2 已填写的资料将丢失',
      confirmText: '移除',
      cancelText: '保留',
    })
    confirmations.open[0].resolve(true)
    await flushPromises()
    expect(tabs()).toHaveLength(1)
    expect(button('保存入库')).toBeTruthy()
    expect(byPlaceholder('请输入游戏账号').value).toBe('p-1')
  })

  it.each([
    { permissions: ['account.create'], offered: false },
    { permissions: ['account.create', 'account.view'], offered: true },
  ])('offers copying an earlier account only with account.view ($permissions)', async ({ permissions, offered }) => {
    useIdentityStore().apply({ username: 'u', isAdmin: false, roles: [], workspace: 'tenant', permissions })
    vi.mocked(checkIntake).mockResolvedValue({
      history: [{ id: 'old-1', number: 'A00003', status: '已售出', accountStatus: '正常' }],
    })
    vi.mocked(fetchAccount).mockResolvedValue({ id: 'old-1', number: 'A00003', gameId: 'g1', accountType: 'QQ' })
    const { wrapper } = render()
    await flushPromises()
    await choose(wrapper, 'gameId', 'g1')
    await type('请输入游戏账号', 'back-again')
    await vi.waitFor(() => expect(document.querySelector('[role="dialog"]')!.textContent).toContain('A00003（已售出）'))
    const copy = button('从旧编码复制资料')
    expect(!!copy).toBe(offered)
    if (!offered) return
    copy.click()
    await vi.waitFor(() => expect(toasts).toContain('已复制 A00003 的资料，回收信息请重新填写'))
    expect(fetchAccount).toHaveBeenCalledWith('old-1')
  })

  async function fillWithAttributeImage(wrapper: VueWrapper) {
    await choose(wrapper, 'gameId', 'g1')
    await choose(wrapper, 'accountType', 'QQ')
    await type('请输入游戏账号', 'p-img')
    await type('请输入游戏密码', 'secret')
    const input = document.querySelector<HTMLInputElement>('[role="dialog"] input[aria-label="上传战绩截图"]')!
    const file = new File([new Uint8Array([137, 80, 78, 71])], 'record.png', { type: 'image/png' })
    Object.defineProperty(input, 'files', { value: [file], configurable: true })
    input.dispatchEvent(new Event('change'))
    await vi.waitFor(() => expect(document.querySelector('[role="dialog"] img[alt="战绩截图 1"]')).not.toBeNull())
  }

  it.each([
    { attached: true, warning: undefined },
    { attached: false, warning: '账号已保存，1 张图片上传失败，可在账号详情补传' },
  ])(
    "uploads an image attribute's images after the create and sets the attribute (set: $attached)",
    async ({ attached, warning }) => {
      useIdentityStore().apply({
        username: 'u',
        isAdmin: false,
        roles: [],
        workspace: 'tenant',
        permissions: ['account.create', 'account.view', 'account.screenshots', 'account.edit'],
      })
      vi.mocked(fetchAttributeForm).mockResolvedValue(imageForm)
      vi.mocked(createAccount).mockResolvedValue({ id: 'acc-1', number: 'A00009', cycle: 1 })
      vi.mocked(uploadScreenshot).mockResolvedValue({ id: 'shot-1' })
      if (attached) vi.mocked(saveAccount).mockResolvedValue({} as never)
      else vi.mocked(saveAccount).mockRejectedValue(new ApiError(409, 'CONFLICT', '作废号不能修改', '', ''))
      const { wrapper, saved } = render({ screenshots: true })
      await flushPromises()
      await fillWithAttributeImage(wrapper)

      button('保存入库').click()
      await vi.waitFor(() => expect(saved).toEqual([['acc-1']]))
      // The create never carries the attribute: its images do not exist yet.
      expect(vi.mocked(createAccount).mock.calls[0][0]).not.toHaveProperty('gameAttributes')
      expect(uploadScreenshot).toHaveBeenCalledWith(
        'acc-1',
        { data: 'iVBORw==', mimeType: 'image/png', purpose: 'attribute' },
        { quiet: true },
      )
      const [accountId, body, key] = vi.mocked(saveAccount).mock.calls[0]
      expect([accountId, body]).toEqual(['acc-1', { gameAttributes: { shots: ['shot-1'] } }])
      expect(key).toMatch(/^[0-9a-f-]{36}$/)
      expect(toasts.find((t) => t.includes('图片上传失败'))).toBe(warning)
    },
  )

  it('without account.edit an image attribute waits for the saved account', async () => {
    useIdentityStore().apply({
      username: 'u',
      isAdmin: false,
      roles: [],
      workspace: 'tenant',
      permissions: ['account.create', 'account.view', 'account.screenshots'],
    })
    vi.mocked(fetchAttributeForm).mockResolvedValue(imageForm)
    const { wrapper } = render({ screenshots: true })
    await flushPromises()
    await choose(wrapper, 'gameId', 'g1')
    await vi.waitFor(() => expect(document.querySelector('[role="dialog"]')!.textContent).toContain('战绩截图'))
    expect(document.querySelector('[role="dialog"] input[aria-label="上传战绩截图"]')).toBeNull()
    expect(document.querySelector('[role="dialog"]')!.textContent).toContain('保存账号后可上传图片')
  })
})
