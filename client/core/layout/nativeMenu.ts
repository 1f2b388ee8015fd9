// The native application menu of the desktop host on macOS, described as plain data from the workspace state.
// The host turns the description into its menu; every entry of ours carries an action the layout carries out.
import type { MenuTreeNode } from '@/core/router/access'

export const PRODUCT_NAME = '澄星号商工作台'

export type NativeAction =
  | { type: 'check-update' }
  | { type: 'switch'; tenantId: string }
  | { type: 'retry-switch-targets' }
  | { type: 'navigate'; path: string }
  | { type: 'search' }
  | { type: 'back' }
  | { type: 'forward' }
  | { type: 'toggle-sidebar' }
  | { type: 'sign-out' }

export type PredefinedItem =
  | 'about'
  | 'services'
  | 'hide'
  | 'hide-others'
  | 'show-all'
  | 'quit'
  | 'undo'
  | 'redo'
  | 'cut'
  | 'copy'
  | 'paste'
  | 'select-all'
  | 'minimize'
  | 'zoom'
  | 'bring-all-to-front'
  | 'fullscreen'

export type NativeMenuEntry =
  | { kind: 'separator' }
  | { kind: 'predefined'; item: PredefinedItem; text: string; name?: string; version?: string }
  | { kind: 'item'; text: string; enabled: boolean; accelerator?: string; action: NativeAction }
  | { kind: 'submenu'; text: string; enabled?: boolean; items: NativeMenuEntry[] }

export interface SwitchTarget {
  tenantId: string
  name: string
  roleName?: string
}

export interface NativeMenuState {
  version: string
  /** False when the layout is closed: the menus without the workspace parts. */
  workspace: boolean
  canSwitch?: boolean
  switchState?: 'loading' | 'failed' | 'ready'
  /** The platform entry, when switching back to the platform is possible. */
  platformTarget?: boolean
  tenants?: readonly SwitchTarget[]
  switchBlocked?: boolean
  pending?: boolean
  canVisit?: (path: string) => boolean
  tree?: readonly MenuTreeNode[]
}

const separator: NativeMenuEntry = { kind: 'separator' }
const predefined = (item: PredefinedItem, text: string): NativeMenuEntry => ({ kind: 'predefined', item, text })
const action = (
  text: string,
  act: NativeAction,
  extra: { enabled?: boolean; accelerator?: string } = {},
): NativeMenuEntry => ({
  kind: 'item',
  text,
  enabled: extra.enabled ?? true,
  accelerator: extra.accelerator,
  action: act,
})

function switchMenu(state: NativeMenuState): NativeMenuEntry {
  const blocked = !!state.switchBlocked
  let items: NativeMenuEntry[]
  if (state.switchState === 'loading')
    items = [action('正在加载身份', { type: 'retry-switch-targets' }, { enabled: false })]
  else if (state.switchState === 'failed')
    items = [action('身份加载失败', { type: 'retry-switch-targets' }, { enabled: false })]
  else {
    items = []
    if (state.platformTarget) items.push(action('返回平台', { type: 'switch', tenantId: '' }, { enabled: !blocked }))
    for (const tenant of state.tenants ?? []) {
      const text = tenant.roleName ? `${tenant.name}（${tenant.roleName}）` : tenant.name
      items.push(action(text, { type: 'switch', tenantId: tenant.tenantId }, { enabled: !blocked }))
    }
    if (items.length === 0) items.push(action('暂无可切换身份', { type: 'retry-switch-targets' }, { enabled: false }))
  }
  return { kind: 'submenu', text: '切换身份', items }
}

function treeEntries(nodes: readonly MenuTreeNode[], canVisit: (path: string) => boolean): NativeMenuEntry[] {
  const entries: NativeMenuEntry[] = []
  for (const node of nodes) {
    if (node.type === 'separator') {
      if (entries.length > 0 && entries.at(-1)?.kind !== 'separator') entries.push(separator)
      continue
    }
    if (node.type === 'item' || node.type === 'tabs') {
      if (node.path && canVisit(node.path)) entries.push(action(node.label, { type: 'navigate', path: node.path }))
      continue
    }
    const children = treeEntries(node.children, canVisit)
    if (children.length > 0) entries.push({ kind: 'submenu', text: node.label, items: children })
  }
  while (entries.at(-1)?.kind === 'separator') entries.pop()
  return entries
}

export function buildNativeMenu(state: NativeMenuState): NativeMenuEntry[] {
  const visit = state.canVisit ?? (() => false)
  const app: NativeMenuEntry[] = [
    { kind: 'predefined', item: 'about', text: `关于${PRODUCT_NAME}`, name: PRODUCT_NAME, version: state.version },
    action('检查更新…', { type: 'check-update' }),
    separator,
  ]
  if (state.workspace) {
    if (state.canSwitch) app.push(switchMenu(state))
    app.push(action('个人资料', { type: 'navigate', path: '/settings/profile' }), separator)
  }
  app.push(
    predefined('services', '服务'),
    separator,
    predefined('hide', `隐藏${PRODUCT_NAME}`),
    predefined('hide-others', '隐藏其他'),
    predefined('show-all', '全部显示'),
    separator,
  )
  if (state.workspace) app.push(action('退出登录', { type: 'sign-out' }, { enabled: !state.pending }))
  app.push(predefined('quit', `退出${PRODUCT_NAME}`))

  const menus: NativeMenuEntry[] = [
    { kind: 'submenu', text: PRODUCT_NAME, items: app },
    {
      kind: 'submenu',
      text: '编辑',
      items: [
        predefined('undo', '撤销'),
        predefined('redo', '重做'),
        separator,
        predefined('cut', '剪切'),
        predefined('copy', '拷贝'),
        predefined('paste', '粘贴'),
        predefined('select-all', '全选'),
      ],
    },
  ]

  if (state.workspace) {
    const go: NativeMenuEntry[] = []
    if (visit('/workbench')) go.push(action('工作台', { type: 'navigate', path: '/workbench' }))
    go.push(
      action('快速搜索…', { type: 'search' }, { accelerator: 'CmdOrCtrl+K' }),
      action('后退', { type: 'back' }, { accelerator: 'CmdOrCtrl+[' }),
      action('前进', { type: 'forward' }, { accelerator: 'CmdOrCtrl+]' }),
    )
    if (visit('/accounts')) {
      const listing = `/accounts?${new URLSearchParams({ status: '待上架', accountStatus: '正常' })}`
      go.push(
        separator,
        action('账号管理', { type: 'navigate', path: '/accounts' }),
        action('待上架账号', { type: 'navigate', path: listing }),
      )
    }
    const tree = treeEntries(state.tree ?? [], visit)
    if (tree.length > 0) go.push(separator, ...tree)
    menus.push(
      { kind: 'submenu', text: '前往', items: go },
      {
        kind: 'submenu',
        text: '显示',
        items: [action('切换侧边栏', { type: 'toggle-sidebar' }), separator, predefined('fullscreen', '进入全屏幕')],
      },
    )
  }

  menus.push({
    kind: 'submenu',
    text: '窗口',
    items: [
      predefined('minimize', '最小化'),
      predefined('zoom', '缩放'),
      separator,
      predefined('bring-all-to-front', '全部置于顶层'),
    ],
  })
  return menus
}
