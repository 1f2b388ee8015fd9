// The page keys with their access policies, the menus of both workspaces and the three settings hubs.
import type { WorkspaceKind } from '../session/identity'

export type PageKey =
  | 'workbench'
  | 'accounts'
  | 'tasks'
  | 'auto-pricing'
  | 'channel-accounts'
  | 'selection-entries'
  | 'selection-stats'
  | 'statistics-report'
  | 'account-options'
  | 'company-profile'
  | 'organization'
  | 'users'
  | 'roles'
  | 'reports'
  | 'tenants'
  | 'platform-accounts'
  | 'tenant-tasks'
  | 'games'
  | 'game-servers'
  | 'platforms'
  | 'api-keys'
  | 'platform-settings'
  | 'operation-logs'
  | 'platform-risk'
  | 'platform-push'
  | 'task-steps'
  | 'inventory-sync'
  | 'store-sessions'
  | 'slow-sql'
  | 'slow-requests'

export interface PagePolicy {
  /** The page's component name, as its owner writes it. */
  component: string
  tenant?: string
  platform?: string
}

export const PAGE_POLICIES: Readonly<Record<PageKey, PagePolicy>> = {
  workbench: { component: 'WorkbenchView', tenant: 'dashboard.view' },
  accounts: { component: 'AccountsView', tenant: 'account.view' },
  tasks: { component: 'TasksView', tenant: 'account.view' },
  'auto-pricing': { component: 'AutoPricingView', tenant: 'auto-pricing.view' },
  'channel-accounts': { component: 'StoresView', tenant: 'platforms.view' },
  'selection-entries': { component: 'SelectionEntriesView', tenant: 'selection.view' },
  'selection-stats': { component: 'SelectionStatsView', tenant: 'selection.view' },
  'statistics-report': { component: 'StatisticsReportView', tenant: 'statistics.view' },
  'account-options': { component: 'BusinessDictionaryView', tenant: 'dictionary-items.view' },
  'company-profile': { component: 'CompanyView', tenant: 'company.view' },
  organization: { component: 'OrganizationView', tenant: 'departments.view' },
  users: { component: 'SaasUsersView', tenant: 'users.manage', platform: 'platform.users.view' },
  roles: { component: 'RoleSettingsView', tenant: 'roles.manage', platform: 'platform.roles.view' },
  reports: { component: 'ReportsView', tenant: 'dashboard.view', platform: 'platform.settings.view' },
  tenants: { component: 'TenantsView', platform: 'platform.tenants.view' },
  'platform-accounts': { component: 'PlatformAccountsView', platform: 'platform.accounts.view' },
  'tenant-tasks': { component: 'TenantTasksView', platform: 'platform.tasks.view' },
  games: { component: 'GamesView', platform: 'platform.attributes.view' },
  'game-servers': { component: 'GameServersView', platform: 'platform.catalog.view' },
  platforms: { component: 'PlatformsView', platform: 'platform.channels.view' },
  'api-keys': { component: 'ApiKeysView', platform: 'platform.api-keys.view' },
  'platform-settings': { component: 'PlatformSettingsView', platform: 'platform.settings.view' },
  'operation-logs': { component: 'OperationLogsView', platform: 'platform.operation-logs.view' },
  'platform-risk': { component: 'PlatformRiskLogsView', platform: 'platform.operation-logs.view' },
  'platform-push': { component: 'PlatformPushLogsView', platform: 'platform.operation-logs.view' },
  'task-steps': { component: 'TaskStepLogsView', platform: 'platform.operation-logs.view' },
  'inventory-sync': { component: 'InventorySyncLogsView', platform: 'platform.operation-logs.view' },
  'store-sessions': { component: 'StoreSessionLogsView', platform: 'platform.operation-logs.view' },
  'slow-sql': { component: 'SlowSQLView', platform: 'platform.slow-sql.view' },
  'slow-requests': { component: 'SlowRequestsView', platform: 'platform.slow-requests.view' },
}

export function policyPermission(key: PageKey | undefined, kind: WorkspaceKind): string | undefined {
  if (!key) return undefined
  return kind === 'platform' ? PAGE_POLICIES[key].platform : PAGE_POLICIES[key].tenant
}

export type MenuNodeType = 'item' | 'group' | 'submenu' | 'tabs' | 'separator'

export interface MenuNode {
  /** The workspace, a dot and the node key. */
  id: string
  scope: WorkspaceKind
  parentId: string | null
  type: MenuNodeType
  label: string
  path?: string
  pageKey?: PageKey
  /** A lucide icon name; the layout picks the component. */
  icon?: string
  sort: number
}

/** A menu entry as written below: nested, keyed within its workspace; `flatten` gives it an id and a parent. */
type MenuOutline = Omit<MenuNode, 'id' | 'scope' | 'parentId'> & { key: string; children?: MenuOutline[] }

function flatten(scope: WorkspaceKind, outline: MenuOutline[], parentId: string | null = null): MenuNode[] {
  return outline.flatMap(({ key, children, ...node }) => {
    const id = `${scope}.${key}`
    return [{ ...node, id, scope, parentId }, ...flatten(scope, children ?? [], id)]
  })
}

const item = (key: PageKey, label: string, path: string, sort: number, icon?: string): MenuOutline => ({
  key,
  type: 'item',
  label,
  path,
  pageKey: key,
  sort,
  icon,
})

export const MENU_NODES: readonly MenuNode[] = [
  ...flatten('platform', [
    {
      key: 'tenant-group',
      type: 'group',
      label: '租户运营',
      sort: 1,
      children: [
        item('tenants', '租户管理', '/tenants', 1, 'building-2'),
        item('platform-accounts', '租户账号', '/platform-accounts', 2, 'users'),
        item('tenant-tasks', '租户任务', '/tenant-tasks', 3, 'list-checks'),
      ],
    },
    {
      key: 'business-management',
      type: 'group',
      label: '平台资料',
      sort: 2,
      children: [
        {
          key: 'game-catalog',
          type: 'tabs',
          label: '游戏管理',
          sort: 1,
          icon: 'gamepad-2',
          children: [item('games', '游戏列表', '/games', 1), item('game-servers', '游戏区服', '/game-servers', 3)],
        },
        item('platforms', '交易平台', '/platforms', 2, 'store'),
      ],
    },
    {
      key: 'system-management',
      type: 'group',
      label: '系统',
      sort: 7,
      children: [
        {
          key: 'ops-group',
          type: 'submenu',
          label: '运维日志',
          sort: 3,
          icon: 'scroll-text',
          children: [
            item('operation-logs', '操作日志', '/logs/operations', 1),
            item('slow-sql', '慢 SQL', '/logs/slow-sql', 2),
            item('slow-requests', '慢接口', '/logs/slow-requests', 3),
            item('platform-risk', '平台风控', '/logs/platform-risk', 4),
            item('platform-push', '通信日志', '/logs/platform-push', 5),
            item('task-steps', '任务步骤', '/logs/task-steps', 6),
            item('inventory-sync', '同步明细', '/logs/inventory-sync', 7),
            item('store-sessions', '店铺会话', '/logs/store-sessions', 8),
          ],
        },
      ],
    },
  ]),
  ...flatten('tenant', [
    item('workbench', '工作台', '/workbench', 0, 'layout-dashboard'),
    item('accounts', '账号管理', '/accounts', 1, 'contact'),
    item('tasks', '任务中心', '/tasks', 2, 'list-todo'),
    item('auto-pricing', '智能改价', '/auto-pricing', 3, 'badge-percent'),
    { ...item('channel-accounts', '店铺管理', '/stores', 4, 'store') },
    {
      key: 'selection',
      type: 'tabs',
      label: '选号管理',
      sort: 5,
      icon: 'mouse-pointer-click',
      children: [
        item('selection-entries', '访问入口', '/selection/entries', 1),
        item('selection-stats', '访问统计', '/selection/stats', 2),
      ],
    },
    item('statistics-report', '数据统计', '/statistics/report', 7, 'chart-column'),
  ]),
]

export type HubId = 'organization' | 'system' | 'personal'

/** A tab page of a settings hub that is not a page key of the menus (its page still has a registry entry). */
export type HubPageKey =
  | 'business-settings'
  | 'platform-profile'
  | 'selection-settings'
  | 'user-profile'
  | 'security-settings'
  | 'login-devices'

export interface HubTab {
  path: string
  label: string
  workspaces: readonly WorkspaceKind[]
  /** The page key whose policy guards the tab; none for the personal pages. */
  policy?: PageKey
  /** The registry key of the page shown. */
  page: PageKey | HubPageKey
  component: string
}

export interface SettingsHub {
  id: HubId
  label: string
  icon: string
  tabs: readonly HubTab[]
}

const BOTH: readonly WorkspaceKind[] = ['tenant', 'platform']
const TENANT: readonly WorkspaceKind[] = ['tenant']
const PLATFORM: readonly WorkspaceKind[] = ['platform']

export const SETTINGS_HUBS: readonly SettingsHub[] = [
  {
    id: 'organization',
    label: '组织管理',
    icon: 'network',
    tabs: [
      {
        path: '/settings/company',
        label: '公司信息',
        workspaces: TENANT,
        policy: 'company-profile',
        page: 'company-profile',
        component: 'CompanyView',
      },
      {
        path: '/organization',
        label: '部门与员工',
        workspaces: TENANT,
        policy: 'organization',
        page: 'organization',
        component: 'OrganizationView',
      },
      {
        path: '/users',
        label: '用户管理',
        workspaces: PLATFORM,
        policy: 'users',
        page: 'users',
        component: 'SaasUsersView',
      },
      {
        path: '/settings/roles',
        label: '角色管理',
        workspaces: BOTH,
        policy: 'roles',
        page: 'roles',
        component: 'RoleSettingsView',
      },
      {
        path: '/settings/business',
        label: '业务配置',
        workspaces: TENANT,
        policy: 'company-profile',
        page: 'business-settings',
        component: 'BusinessSettingsView',
      },
    ],
  },
  {
    id: 'system',
    label: '系统设置',
    icon: 'settings',
    tabs: [
      {
        path: '/settings/dictionaries',
        label: '业务字典',
        workspaces: TENANT,
        policy: 'account-options',
        page: 'account-options',
        component: 'BusinessDictionaryView',
      },
      {
        path: '/settings/platform-profile',
        label: '平台设置',
        workspaces: PLATFORM,
        policy: 'platform-settings',
        page: 'platform-profile',
        component: 'PlatformProfileView',
      },
      {
        path: '/settings/platform',
        label: '全局设置',
        workspaces: PLATFORM,
        policy: 'platform-settings',
        page: 'platform-settings',
        component: 'PlatformSettingsView',
      },
      {
        path: '/settings/api-keys',
        label: 'API 密钥',
        workspaces: PLATFORM,
        policy: 'api-keys',
        page: 'api-keys',
        component: 'ApiKeysView',
      },
      {
        path: '/settings/selection',
        label: '选号页',
        workspaces: TENANT,
        policy: 'company-profile',
        page: 'selection-settings',
        component: 'SelectionSettingsView',
      },
      {
        path: '/settings/reports',
        label: '报表推送',
        workspaces: BOTH,
        policy: 'reports',
        page: 'reports',
        component: 'ReportsView',
      },
    ],
  },
  {
    id: 'personal',
    label: '个人中心',
    icon: 'circle-user',
    tabs: [
      {
        path: '/settings/profile',
        label: '我的资料',
        workspaces: BOTH,
        page: 'user-profile',
        component: 'UserProfileView',
      },
      {
        path: '/settings/security',
        label: '安全',
        workspaces: BOTH,
        page: 'security-settings',
        component: 'SecuritySettingsView',
      },
      {
        path: '/settings/devices',
        label: '登录记录',
        workspaces: BOTH,
        page: 'login-devices',
        component: 'LoginDevicesView',
      },
    ],
  },
]

export const PREFERRED_HOME: Readonly<Record<WorkspaceKind, string>> = {
  platform: '/tenants',
  tenant: '/workbench',
}
