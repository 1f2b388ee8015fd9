// The detail dialog as a user meets it, against a fake service: what it shows, the password reveal, an account
// action from its menu, moving a screenshot, and that only the latest load counts.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h, nextTick, ref } from 'vue'
import { DialogHost } from '@/core/dialogs'
import { useIdentityStore } from '@/core/session'
import { accessibilityProblems } from '@/core/testing/axe'
import { TooltipProvider } from '@/core/ui'
import { fakeService, json, type FakeService } from '@/core/testing/fakeService'
import AccountDetailDialog from './AccountDetailDialog.vue'

const toasts = vi.hoisted(() => [] as string[])
vi.mock('vue-sonner', () => ({
  toast: { success: (text: string) => toasts.push(text), error: (text: string) => toasts.push(text) },
}))

const record = (over: Record<string, unknown> = {}) => ({
  id: 'a1',
  version: 3,
  number: 'A00007',
  gameId: 'g1',
  gameName: '王者荣耀',
  accountType: 'QQ',
  accountTypeName: '安卓QQ',
  serverId: 's1',
  serverName: '安卓区 / 一区',
  loginAccount: 'player001',
  hasPassword: true,
  uid: '10086',
  realNameStatus: '可二次',
  boundPhone: '',
  sellerPhone: '',
  rebindAt: null,
  rebindCooldownDays: 0,
  rebindCooldownUntil: null,
  status: '已上架',
  accountStatus: '正常',
  problemReason: '',
  voidReason: '',
  costPrice: '60.00',
  sellingPrice: '100.00',
  negotiable: true,
  recoveryEmployeeId: '',
  recoveryChannelId: '',
  recoveryPaidAt: null,
  distributionTagId: '',
  tagIds: [],
  productTitle: '国服满皮肤',
  productDescription: '',
  notes: '',
  gameAttributes: {},
  coverScreenshotId: '',
  acquiredAt: null,
  stockedAt: '2026-12-01T02:00:00.000Z',
  listedAt: null,
  createdAt: '2026-12-01T02:00:00.000Z',
  updatedAt: '2026-12-01T02:00:00.000Z',
  createdBy: 'admin-1',
  dataSource: 'manual',
  ...over,
})

const shots = [
  { id: 'c1', purpose: 'cover', listingId: '' },
  { id: 'd1', purpose: 'product_detail', listingId: '' },
  { id: 'g1', purpose: 'game', listingId: '' },
  { id: 'd2', purpose: 'product_detail', listingId: '' },
]

let service: FakeService
let account: Record<string, unknown>
const clipboard = { writeText: vi.fn(async () => {}) }

function signIn(permissions: string[], isAdmin = true) {
  useIdentityStore().apply({ username: 'u', isAdmin, roles: [], permissions, workspace: 'tenant', actorId: 'admin-1' })
}

function mountDialog(id = 'a1') {
  const accountId = ref<string | null>(id)
  const changed = vi.fn()
  const Host = defineComponent({
    setup: () => () =>
      h(TooltipProvider, () => [
        h(AccountDetailDialog, { open: true, accountId: accountId.value, onChanged: changed }),
        h(DialogHost),
      ]),
  })
  const wrapper = mount(Host, { attachTo: document.body })
  return { wrapper, accountId, changed }
}

const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]')!
const buttonNamed = (name: string, within: ParentNode = document) =>
  [...within.querySelectorAll<HTMLButtonElement>('button')].find(
    (b) => (b.getAttribute('aria-label') ?? b.textContent?.trim()) === name,
  )
async function settle() {
  await flushPromises()
  await nextTick()
  await flushPromises()
}
/** Lets promises and timers run until the condition holds (validation and calls take a few turns). */
async function until(condition: () => boolean) {
  for (let turn = 0; turn < 50 && !condition(); turn++) {
    await settle()
    await new Promise((done) => setTimeout(done, 5))
  }
  expect(condition()).toBe(true)
}

beforeEach(() => {
  setActivePinia(createPinia())
  toasts.length = 0
  clipboard.writeText.mockClear()
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true })
  account = record()
  service = fakeService({
    'GET /game-accounts/a1': () => json({ account, listings: [], screenshots: shots }),
    'GET /game-accounts/a1/data-sources': () =>
      json({
        entry: {
          source: 'manual',
          channelName: '',
          productCode: '',
          productId: '',
          syncedAt: null,
          createdBy: '张三',
          createdAt: '',
        },
        fields: [],
        listings: [],
        changes: [],
        issues: [],
      }),
    'GET /games/g1/attribute-form': () => json({ groups: [], definitions: [], options: [] }),
    'POST /game-accounts/a1/credentials/reveal': () => json({ password: 'Secret-1' }),
    'POST /game-accounts/a1/actions/mark-problem': ({ body }) => {
      account = { ...account, accountStatus: '问题号', problemReason: (body as { reason: string }).reason, version: 4 }
      return json(account)
    },
    'POST /game-accounts/a1/screenshots/order': () => new Response(null, { status: 204 }),
  })
  for (const id of ['c1', 'd1', 'g1', 'd2'])
    service.routes[`GET /game-accounts/a1/screenshots/${id}`] = () =>
      json({ mimeType: 'image/png', data: 'iVBORw0KGgo=' })
})

describe('the account detail dialog', () => {
  it('shows the account with its figures and passes the accessibility check', async () => {
    signIn(['account.view', 'account.cost', 'account.edit', 'account.mark-problem'])
    mountDialog()
    await settle()
    const text = dialog().textContent ?? ''
    expect(text).toContain('国服满皮肤')
    expect(text).toContain('王者荣耀 · 安卓QQ · 安卓区 / 一区')
    expect(text).toContain('A00007')
    expect(text).toMatch(/回收价\s*¥60\.00/)
    expect(text).toMatch(/预估毛利\s*¥40\.00/)
    expect(buttonNamed('编辑')).toBeDefined()
    expect(buttonNamed('查看')).toBeUndefined() // no account.credentials
    expect(await accessibilityProblems(dialog())).toEqual([])
  })

  it('hides cost figures without account.cost and offers no edit to others’ accounts', async () => {
    signIn(['account.view', 'account.edit'], false)
    account = record({ costPrice: undefined, createdBy: 'someone-else' })
    mountDialog()
    await settle()
    const text = dialog().textContent ?? ''
    expect(text).not.toContain('回收价')
    expect(text).not.toContain('预估毛利')
    expect(buttonNamed('编辑')).toBeUndefined()
    expect(buttonNamed('更多操作')).toBeUndefined()
  })

  it('reveals, copies and hides the password', async () => {
    signIn(['account.view', 'account.credentials'])
    mountDialog()
    await settle()
    expect(dialog().textContent).toContain('••••••••')
    buttonNamed('查看')!.click()
    await until(() => !!dialog().textContent?.includes('Secret-1'))
    expect(service.calls).toContain('POST /game-accounts/a1/credentials/reveal')
    expect(dialog().textContent).toContain('Secret-1')
    buttonNamed('复制游戏密码')!.click()
    await settle()
    expect(clipboard.writeText).toHaveBeenCalledWith('Secret-1')
    expect(toasts).toContain('已复制游戏密码')
    buttonNamed('隐藏游戏密码')!.click()
    await nextTick()
    expect(dialog().textContent).not.toContain('Secret-1')
    expect(dialog().textContent).toContain('••••••••')
  })

  it('marks the account as a problem only with a reason, then reloads and tells its owner', async () => {
    signIn(['account.view', 'account.mark-problem'])
    const { changed } = mountDialog()
    await settle()
    const more = buttonNamed('更多操作')!
    more.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    await settle()
    const item = [...document.querySelectorAll<HTMLElement>('[role="menuitem"]')].find(
      (i) => i.textContent?.trim() === '标记问题号',
    )!
    item.click()
    await settle()
    const actionDialog = [...document.querySelectorAll<HTMLElement>('[role="dialog"]')].find((d) =>
      d.textContent?.includes('问题号理由'),
    )!
    expect(await accessibilityProblems(actionDialog)).toEqual([])
    const submit = [...actionDialog.querySelectorAll<HTMLButtonElement>('button[type="submit"]')][0]
    expect(submit.textContent?.trim()).toBe('标记问题号')
    submit.click()
    await until(() => !!actionDialog.textContent?.includes('请填写问题号理由'))
    expect(service.calls).not.toContain('POST /game-accounts/a1/actions/mark-problem')

    const reason = actionDialog.querySelector<HTMLTextAreaElement>('textarea')!
    reason.value = '  买家投诉  '
    reason.dispatchEvent(new Event('input'))
    await nextTick()
    submit.click()
    await until(() => service.calls.includes('POST /game-accounts/a1/actions/mark-problem'))
    await until(() => changed.mock.calls.length > 0)
    const posted = service.fetch.mock.calls.find(([url, init]) => String(url).endsWith('/actions/mark-problem') && init)
    expect(JSON.parse(String(posted![1].body))).toEqual({ reason: '买家投诉' })
    expect(changed).toHaveBeenCalled()
    expect(service.calls.filter((c) => c === 'GET /game-accounts/a1').length).toBe(2)
    expect(dialog().textContent).toContain('问题号')
  })

  it('moves a detail image forward with the complete order', async () => {
    signIn(['account.view', 'account.edit', 'account.screenshots'])
    mountDialog()
    await settle()
    const tab = [...document.querySelectorAll<HTMLElement>('[role="tab"]')].find((t) =>
      t.textContent?.includes('截图与凭证'),
    )!
    tab.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    tab.dispatchEvent(new FocusEvent('focus'))
    await settle()
    const second = document.querySelector<HTMLElement>('li[data-screenshot-id="d2"]')!
    expect(buttonNamed('前移', document.querySelector('li[data-screenshot-id="d1"]')!)).toBeUndefined()
    buttonNamed('前移', second)!.click()
    await until(() => service.calls.includes('POST /game-accounts/a1/screenshots/order'))
    const order = service.fetch.mock.calls.find(([url]) => String(url).endsWith('/screenshots/order'))
    expect(JSON.parse(String(order![1].body))).toEqual({ ids: ['c1', 'd2', 'g1', 'd1'] })
  })

  it('applies only the latest load when the account changes meanwhile', async () => {
    signIn(['account.view'])
    let release: (r: Response) => void = () => {}
    service.routes['GET /game-accounts/slow'] = () => new Promise<Response>((done) => (release = done))
    service.routes['GET /game-accounts/slow/data-sources'] = service.routes['GET /game-accounts/a1/data-sources']
    const { accountId } = mountDialog('slow')
    await settle()
    accountId.value = 'a1'
    await settle()
    release(
      json({ account: record({ id: 'slow', number: 'A00099', productTitle: '旧的' }), listings: [], screenshots: [] }),
    )
    await settle()
    expect(dialog().textContent).toContain('A00007')
    expect(dialog().textContent).not.toContain('A00099')
  })
})
