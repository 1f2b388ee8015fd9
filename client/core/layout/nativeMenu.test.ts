import { describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { menuTree } from '@/core/router/access'
import { MENU_NODES } from '@/core/router/menus'
import { buildNativeMenu, type NativeMenuEntry, type NativeMenuState } from './nativeMenu'
import { useNativeMenuSync, type NativeMenuHost } from './nativeMenuSync'

/** A compact picture of a menu: texts, "—" for separators, "(off)" for disabled entries, nested lists. */
function outline(entries: NativeMenuEntry[]): unknown[] {
  return entries.map((entry) => {
    if (entry.kind === 'separator') return '—'
    if (entry.kind === 'submenu') return { [entry.text]: outline(entry.items) }
    if (entry.kind === 'item' && !entry.enabled) return `${entry.text} (off)`
    return entry.text
  })
}

const tenantTree = menuTree(MENU_NODES.filter((node) => node.scope === 'tenant'))
const platformTree = menuTree(MENU_NODES.filter((node) => node.scope === 'platform'))

const tenantState: NativeMenuState = {
  version: '1.4.0',
  workspace: true,
  canSwitch: true,
  switchState: 'ready',
  platformTarget: true,
  tenants: [{ tenantId: 't2', name: '星河游戏', roleName: '管理员' }],
  pending: false,
  canVisit: (path) =>
    ['/workbench', '/accounts', '/tasks', '/selection/entries', '/selection/stats'].includes(path.split('?')[0]),
  tree: tenantTree,
}

describe('native application menu', () => {
  it('describes the tenant workspace', () => {
    const menus = buildNativeMenu(tenantState)
    expect(outline(menus)).toEqual([
      {
        澄星号商工作台: [
          '关于澄星号商工作台',
          '检查更新…',
          '—',
          { 切换身份: ['返回平台', '星河游戏（管理员）'] },
          '个人资料',
          '—',
          '服务',
          '—',
          '隐藏澄星号商工作台',
          '隐藏其他',
          '全部显示',
          '—',
          '退出登录',
          '退出澄星号商工作台',
        ],
      },
      { 编辑: ['撤销', '重做', '—', '剪切', '拷贝', '粘贴', '全选'] },
      {
        前往: [
          '工作台',
          '快速搜索…',
          '后退',
          '前进',
          '—',
          '账号管理',
          '待上架账号',
          '—',
          '工作台',
          '账号管理',
          '任务中心',
          '选号管理',
        ],
      },
      { 显示: ['切换侧边栏', '—', '进入全屏幕'] },
      { 窗口: ['最小化', '缩放', '—', '全部置于顶层'] },
    ])
    const go = (menus[2] as Extract<NativeMenuEntry, { kind: 'submenu' }>).items
    const listing = go.find((entry) => entry.kind === 'item' && entry.text === '待上架账号')
    expect(listing).toMatchObject({
      action: {
        type: 'navigate',
        path: '/accounts?status=%E5%BE%85%E4%B8%8A%E6%9E%B6&accountStatus=%E6%AD%A3%E5%B8%B8',
      },
    })
    expect(go.find((entry) => entry.kind === 'item' && entry.text === '后退')).toMatchObject({
      accelerator: 'CmdOrCtrl+[',
    })
    const app = menus[0] as Extract<NativeMenuEntry, { kind: 'submenu' }>
    expect(app.items[0]).toEqual({
      kind: 'predefined',
      item: 'about',
      text: '关于澄星号商工作台',
      name: '澄星号商工作台',
      version: '1.4.0',
    })
  })

  it('nests platform groups and submenus and leaves out what cannot be visited', () => {
    const menus = buildNativeMenu({
      ...tenantState,
      canSwitch: false,
      canVisit: (path) => ['/tenants', '/games', '/logs/operations', '/logs/slow-sql'].includes(path),
      tree: platformTree,
    })
    expect(outline(menus)[2]).toEqual({
      前往: [
        '快速搜索…',
        '后退',
        '前进',
        '—',
        { 租户运营: ['租户管理'] },
        { 平台资料: ['游戏管理'] },
        { 系统: [{ 运维日志: ['操作日志', '慢 SQL'] }] },
      ],
    })
    expect(JSON.stringify(outline(menus)[0])).not.toContain('切换身份')
  })

  it.each([
    ['loading', { switchState: 'loading' }, ['正在加载身份 (off)']],
    ['failed', { switchState: 'failed' }, ['身份加载失败 (off)']],
    ['without targets', { platformTarget: false, tenants: [] }, ['暂无可切换身份 (off)']],
    ['blocked by a switch or a save', { switchBlocked: true }, ['返回平台 (off)', '星河游戏（管理员） (off)']],
  ] as const)('shows the identity submenu %s', (_name, change, items) => {
    const app = outline(buildNativeMenu({ ...tenantState, ...change }))[0] as { 澄星号商工作台: unknown[] }
    expect(app.澄星号商工作台[3]).toEqual({ 切换身份: items })
  })

  it('disables sign-out while an operation is pending', () => {
    expect(JSON.stringify(outline(buildNativeMenu({ ...tenantState, pending: true })))).toContain('退出登录 (off)')
  })

  it('keeps only the application, edit and window menus when the layout is closed', () => {
    expect(outline(buildNativeMenu({ version: '1.4.0', workspace: false }))).toEqual([
      {
        澄星号商工作台: [
          '关于澄星号商工作台',
          '检查更新…',
          '—',
          '服务',
          '—',
          '隐藏澄星号商工作台',
          '隐藏其他',
          '全部显示',
          '—',
          '退出澄星号商工作台',
        ],
      },
      { 编辑: ['撤销', '重做', '—', '剪切', '拷贝', '粘贴', '全选'] },
      { 窗口: ['最小化', '缩放', '—', '全部置于顶层'] },
    ])
  })
})

describe('native menu sync', () => {
  it('builds at most once per 100 ms, installs only the newest build and releases the previous menu', async () => {
    vi.useFakeTimers()
    try {
      const events: string[] = []
      let made = 0
      const host: NativeMenuHost = {
        create: async () => `menu-${++made}`,
        install: async (handle) => void events.push(`install ${handle}`),
        release: async (handle) => void events.push(`release ${handle}`),
      }
      const state = ref<NativeMenuState>({ ...tenantState, pending: false })
      const scope = effectScope()
      scope.run(() => useNativeMenuSync({ host, state: () => state.value, act: () => undefined }))
      state.value = { ...state.value, pending: true }
      await nextTick()
      state.value = { ...state.value, pending: false }
      await nextTick()
      await vi.advanceTimersByTimeAsync(100)
      expect(events).toEqual(['install menu-1'])
      state.value = { ...state.value, switchBlocked: true }
      await nextTick()
      await vi.advanceTimersByTimeAsync(100)
      expect(events).toEqual(['install menu-1', 'install menu-2', 'release menu-1'])
      scope.stop()
      await vi.advanceTimersByTimeAsync(0)
      expect(events.slice(-2)).toEqual(['install menu-3', 'release menu-2'])
    } finally {
      vi.useRealTimers()
    }
  })
})
