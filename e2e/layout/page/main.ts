// Mounts the real client with the real layout and stand-ins for its menu and hub pages, written or not: the frame's
// tests try the frame against the real service, and a real page's own behaviour (its address, its filters) is
// its own tests' business. `window.layoutPage.signIn` signs in through the real client.
import { defineComponent, h } from 'vue'
import './styles.css'
import { api } from '@/core/api'
import { createWorkbench } from '@/core/app'
import { pageRegistry, type PageRegistry, type RegistryKey } from '@/core/router/registry'
import App from '@/App.vue'
import StandInPage from './StandInPage.vue'

declare global {
  interface Window {
    layoutPage: { signIn(username: string, password: string): Promise<void> }
  }
}

window.layoutPage = {
  async signIn(username, password) {
    await api.encryptedPost('/auth/login', { username, password, client: 'web', rememberAccount: false })
  },
}

const STAND_INS: Partial<Record<RegistryKey, string>> = {
  workbench: '工作台',
  accounts: '账号管理',
  tasks: '任务中心',
  'auto-pricing': '智能改价',
  'channel-accounts': '店铺管理',
  'selection-entries': '访问入口',
  'selection-stats': '访问统计',
  'statistics-report': '数据统计',
  'company-profile': '公司信息',
  organization: '部门与员工',
  roles: '角色管理',
  'account-options': '业务字典',
  reports: '报表推送',
  'user-profile': '我的资料',
  'security-settings': '安全',
  'login-devices': '登录记录',
  tenants: '租户管理',
  'platform-accounts': '租户账号',
  'tenant-tasks': '租户任务',
  games: '游戏列表',
  'game-servers': '游戏区服',
  platforms: '交易平台',
  users: '用户管理',
  'platform-settings': '全局设置',
  'platform-profile': '平台设置',
  'operation-logs': '操作日志',
  'slow-sql': '慢 SQL',
  'slow-requests': '慢接口',
}

const registry: PageRegistry = { ...pageRegistry }
for (const [key, title] of Object.entries(STAND_INS) as [RegistryKey, string][]) {
  registry[key] = defineComponent({ name: `StandIn-${key}`, setup: () => () => h(StandInPage, { title }) })
}

createWorkbench(App, { registry }).app.mount('#app')
