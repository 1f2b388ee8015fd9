// The lucide icons of menu entries, hubs and search result groups, by name.
import type { Component } from 'vue'
import {
  BadgePercent,
  Building2,
  ChartColumn,
  CircleUser,
  Contact,
  FileText,
  Gamepad2,
  Handshake,
  LayoutDashboard,
  ListChecks,
  ListTodo,
  MousePointerClick,
  Network,
  Recycle,
  ScrollText,
  Settings,
  ShoppingBag,
  Store,
  Tag,
  Users,
  Wrench,
  Circle,
} from 'lucide-vue-next'

const ICONS: Readonly<Record<string, Component>> = {
  'badge-percent': BadgePercent,
  'building-2': Building2,
  'chart-column': ChartColumn,
  'circle-user': CircleUser,
  contact: Contact,
  'file-text': FileText,
  'gamepad-2': Gamepad2,
  'layout-dashboard': LayoutDashboard,
  'list-checks': ListChecks,
  'list-todo': ListTodo,
  'mouse-pointer-click': MousePointerClick,
  network: Network,
  'scroll-text': ScrollText,
  settings: Settings,
  store: Store,
  users: Users,
}

export function menuIcon(name: string | undefined): Component {
  return (name && ICONS[name]) || Circle
}

/** Each service search group has its own icon. */
export const GROUP_ICONS: Readonly<Record<string, Component>> = {
  accounts: Contact,
  'after-sale': Wrench,
  organization: Network,
  pricing: Tag,
  recovery: Recycle,
  reports: FileText,
  sales: ShoppingBag,
  selection: MousePointerClick,
  stores: Store,
  tasks: ListTodo,
  tenants: Building2,
  'tenant-accounts': Users,
  recent: ListChecks,
  menus: LayoutDashboard,
  deals: Handshake,
}
