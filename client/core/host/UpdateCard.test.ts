import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, reactive } from 'vue'
import { accessibilityProblems } from '../testing/axe'
import UpdateCard from './UpdateCard.vue'
import UpdatePill from './UpdatePill.vue'
import UpdatePresenter from './UpdatePresenter.vue'
import { fakeHost } from './fakeHost'
import { createUpdateStore, UPDATE_STORE, type UpdateStore } from './updates'

afterEach(() => {
  for (const node of document.querySelectorAll('[data-reka-portal], [role="dialog"]')) node.remove()
})

const state = (overrides: Partial<UpdateStore> = {}): UpdateStore =>
  reactive({
    desktop: true,
    currentVersion: '0.0.1-alpha.1',
    update: null,
    checking: false,
    checkFailed: false,
    required: false,
    dialogOpen: true,
    installing: false,
    progress: null,
    downloaded: 0,
    total: 0,
    check: async () => {},
    openCard: async () => {},
    closeCard: () => {},
    install: async () => {},
    start: () => {},
    stop: () => {},
    ...overrides,
  }) as UpdateStore

const offered = { version: '0.2.0', date: '2026-12-20T08:00:00Z', body: '## 新功能\n- 批量导入\n## 修复\n- 登录超时', currentVersion: '0.0.1-alpha.1' }
const text = (store: UpdateStore) => mount(UpdateCard, { props: { store } }).text().replace(/\s+/g, ' ')

describe('the update card', () => {
  it.each([
    ['an offer', { update: offered }, ['发现最新版本 V0.2.0', '当前版本 V0.0.1-alpha.1 · ', ' 发布', '新功能', '批量导入', '修复', '登录超时', '下载最新版本', '历史版本']],
    ['no offer', {}, ['版本更新', '当前版本 V0.0.1-alpha.1', '已是最新版本', '历史版本']],
    ['no version yet', { currentVersion: '' }, ['当前版本 V-']],
    ['a failed check', { checkFailed: true }, ['检查更新失败', '重新检查']],
    ['an offer without notes', { update: { ...offered, body: '' } }, ['暂无更新说明']],
    ['a date that is not one', { update: { ...offered, date: '下周二' } }, ['· 下周二 发布']],
    ['a required update', { update: { ...offered, version: '1.0.0' }, required: true, checkFailed: true }, ['本次为大版本更新，升级后才能继续使用', '发现最新版本 V1.0.0']],
    ['the browser', { desktop: false, currentVersion: '' }, ['版本更新', '网页版无需安装，刷新页面即为最新']],
  ])('with %s', (_name, overrides, expected) => {
    const shown = text(state(overrides as Partial<UpdateStore>))
    for (const part of expected) expect(shown).toContain(part)
  })

  it('hides what does not apply', () => {
    expect(text(state())).not.toContain('下载最新版本')
    expect(text(state({ update: { ...offered, date: null } }))).not.toContain('发布')
    expect(text(state({ desktop: false }))).not.toContain('当前版本')
    expect(text(state({ update: offered, required: true, checkFailed: true }))).not.toContain('检查更新失败')
    const wrapper = mount(UpdateCard, { props: { store: state({ checking: true, update: offered }) } })
    expect(wrapper.find('[data-testid="update-skeleton"]').exists()).toBe(true)
    expect(wrapper.text()).not.toContain('批量导入')
  })

  it.each([
    [{ progress: 37, downloaded: 1572864, total: 4194304 }, '正在下载 1.5 MB / 4.0 MB · 37%'],
    [{ progress: 0, downloaded: 5000, total: 0 }, '正在下载 0%'],
    [{ progress: 100, downloaded: 5000, total: 0 }, '正在安装，完成后自动重启'],
  ])('during an installation %j reads "%s"', (figures, line) => {
    const wrapper = mount(UpdateCard, { props: { store: state({ update: offered, installing: true, ...figures }) } })
    expect(wrapper.text()).toContain(line)
    expect(wrapper.get('[role="progressbar"]').attributes('aria-valuenow')).toBe(String(figures.progress))
    expect(wrapper.text()).not.toContain('下载最新版本')
  })

  it('its buttons check again and install', async () => {
    const calls: string[] = []
    const store = state({ update: offered, check: async () => void calls.push('check'), install: async () => void calls.push('install') })
    const wrapper = mount(UpdateCard, { props: { store } })
    await wrapper.findAll('button').find((b) => b.text() === '下载最新版本')!.trigger('click')
    store.update = null
    store.checkFailed = true
    await flushPromises()
    await wrapper.findAll('button').find((b) => b.text() === '重新检查')!.trigger('click')
    expect(calls).toEqual(['install', 'check'])
  })
})

describe('where the card appears', () => {
  const present = (store: UpdateStore) =>
    mount(defineComponent({ render: () => [h(UpdatePill), h(UpdatePresenter)] }), {
      attachTo: document.body,
      global: { provide: { [UPDATE_STORE as symbol]: store } },
    })

  it('an ordinary update is a dismissable toast named 版本更新; the pill reopens it', async () => {
    const host = fakeHost({ 'app.version': () => '0.0.1-alpha.1', 'updater.check': () => ({ rid: 1, ...offered }) })
    const store = createUpdateStore({ host })
    present(store)
    await store.check()
    await flushPromises()
    const toast = document.querySelector<HTMLElement>('[role="region"][aria-label="版本更新"]')
    expect(toast).not.toBeNull()
    expect(toast!.style.bottom).toBe('calc(50% + 160px)')
    expect(document.querySelector('[role="dialog"]')).toBeNull()
    expect(await accessibilityProblems(toast!)).toEqual([])
    toast!.querySelector<HTMLButtonElement>('button[aria-label="关闭"]')!.click()
    await flushPromises()
    expect(store.dialogOpen).toBe(false)
    expect(document.querySelector('[aria-label="版本更新"]')).toBeNull()

    const pill = Array.from(document.querySelectorAll('button')).find((b) => b.textContent?.trim() === '有可用更新：v0.2.0')
    expect(pill).toBeDefined()
    pill!.click()
    await flushPromises()
    expect(store.dialogOpen).toBe(true)
    expect(host.calls.filter(([c]) => c === 'updater.check')).toHaveLength(2)
  })

  it('a required update is a dialog without a close button that Escape does not close', async () => {
    const host = fakeHost({ 'app.version': () => '0.9.0', 'updater.check': () => ({ rid: 1, ...offered, version: '1.0.0', currentVersion: '0.9.0' }) })
    const store = createUpdateStore({ host })
    present(store)
    await store.check()
    await flushPromises()
    const dialog = document.querySelector<HTMLElement>('[role="dialog"]')
    expect(dialog).not.toBeNull()
    expect(document.getElementById(dialog!.getAttribute('aria-labelledby') ?? '')?.textContent?.trim()).toBe('版本更新')
    expect(await accessibilityProblems(dialog!)).toEqual([])
    expect(dialog!.textContent).toContain('本次为大版本更新，升级后才能继续使用')
    expect(dialog!.querySelector('button[aria-label="关闭"]')).toBeNull()
    dialog!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await flushPromises()
    expect(document.querySelector('[role="dialog"]')).not.toBeNull()
    expect(store.dialogOpen).toBe(true)
  })

  it('no pill without an offer', () => {
    present(state())
    expect(document.body.textContent).not.toContain('有可用更新')
  })
})
