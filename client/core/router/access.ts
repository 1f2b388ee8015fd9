// Who may see which menu entry and visit which path, the home path, safe redirects and path normalisation.
import type { RouteLocationRaw, RouteRecordNormalized } from 'vue-router'
import { can } from '../session/permissions'
import { workspaceKind, type Identity, type WorkspaceKind } from '../session/identity'
import {
  MENU_NODES,
  PAGE_POLICIES,
  PREFERRED_HOME,
  SETTINGS_HUBS,
  policyPermission,
  type HubTab,
  type MenuNode,
  type SettingsHub,
} from './menus'
import { hasPage, type PageRegistry } from './registry'

export const NO_ACCESS_PATH = '/no-access'
export const ACCOUNT_ENTRY_PATH = '/account-entry'

/** What the access rules need to know about the built menus. */
export interface MenuState {
  ready: boolean
  /** The visible menu list of the current identity (definition order). */
  visible: readonly MenuNode[]
}

function itemAllowed(identity: Identity, node: MenuNode, registry: PageRegistry): boolean {
  if (node.type !== 'item' || !node.pageKey || !hasPage(registry, node.pageKey)) return false
  const policy = PAGE_POLICIES[node.pageKey]
  if (workspaceKind(identity) === 'platform') {
    return !!identity.isSuperAdmin || (!!policy.platform && can(identity, policy.platform))
  }
  return !!policy.tenant && can(identity, policy.tenant)
}

export function visibleMenuList(
  identity: Identity,
  registry: PageRegistry,
  nodes: readonly MenuNode[] = MENU_NODES,
): MenuNode[] {
  const kind = workspaceKind(identity)
  const own = nodes.filter((node) => node.scope === kind)
  const byId = new Map(own.map((node) => [node.id, node]))
  const kept = new Set<string>()
  for (const node of own) {
    if (!itemAllowed(identity, node, registry)) continue
    for (let current: MenuNode | undefined = node; current; current = byId.get(current.parentId ?? '')) {
      kept.add(current.id)
    }
  }
  const result: MenuNode[] = []
  own.forEach((node, index) => {
    if (node.type === 'separator' && node.parentId === null) {
      const before = result.some((entry) => entry.parentId === null && entry.type !== 'separator')
      const after = own.slice(index + 1).some((later) => later.parentId === null && kept.has(later.id))
      const last = result.at(-1)
      if (before && after && !(last?.type === 'separator' && last.parentId === null)) result.push(node)
      return
    }
    if (kept.has(node.id)) result.push(node)
  })
  return result
}

export interface MenuTreeNode extends MenuNode {
  /** Children of a group or submenu, or the tabs of a tabs node. */
  children: MenuTreeNode[]
}

const bySortThenId = (a: MenuNode, b: MenuNode) => a.sort - b.sort || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)

export function menuTree(list: readonly MenuNode[]): MenuTreeNode[] {
  const sorted = [...list].sort(bySortThenId)
  const build = (parentId: string | null): MenuTreeNode[] =>
    sorted
      .filter((node) => node.parentId === parentId)
      .map((node) => {
        const children = node.type === 'item' || node.type === 'separator' ? [] : build(node.id)
        return { ...node, children, path: node.type === 'tabs' ? children[0]?.path : node.path }
      })
  return build(null)
}

export function visibleTree(tree: readonly MenuTreeNode[], canVisit: (path: string) => boolean): MenuTreeNode[] {
  const prune = (nodes: readonly MenuTreeNode[]): MenuTreeNode[] => {
    const kept: MenuTreeNode[] = []
    for (const node of nodes) {
      if (node.type === 'separator') {
        kept.push(node)
        continue
      }
      if (node.type === 'item') {
        if (node.path && canVisit(node.path)) kept.push(node)
        continue
      }
      const children = prune(node.children).filter((child) => child.type !== 'separator')
      if (children.length === 0) continue
      kept.push({ ...node, children, path: node.type === 'tabs' ? children[0].path : node.path })
    }
    // A separator stays only when an entry follows it (and never two in a row).
    return kept.filter(
      (node, index) =>
        node.type !== 'separator' || (index + 1 < kept.length && kept[index + 1].type !== 'separator' && index > 0),
    )
  }
  return prune(tree)
}

export function hubTabFor(path: string): { hub: SettingsHub; tab: HubTab } | undefined {
  for (const hub of SETTINGS_HUBS) {
    const tab = hub.tabs.find((candidate) => candidate.path === path)
    if (tab) return { hub, tab }
  }
  return undefined
}

function hubTabExists(tab: HubTab, kind: WorkspaceKind, registry: PageRegistry): boolean {
  return tab.workspaces.includes(kind) && hasPage(registry, tab.page)
}

export function pathAllowed(identity: Identity, path: string, menus: MenuState, registry: PageRegistry): boolean {
  const kind = workspaceKind(identity)
  if (path === ACCOUNT_ENTRY_PATH) {
    return kind === 'tenant' && can(identity, 'account.create') && hasPage(registry, 'account-entry')
  }
  const hubTab = hubTabFor(path)
  if (hubTab) return hubTabExists(hubTab.tab, kind, registry)
  return menus.ready && menus.visible.some((node) => node.type === 'item' && node.path === path)
}

export interface RouteResolver {
  resolve(target: RouteLocationRaw): { path: string; name?: unknown; matched: RouteRecordNormalized[]; meta: object }
}

export interface RouteAccessMeta {
  workspaces?: readonly WorkspaceKind[]
  tenantPermission?: string
  platformPermission?: string
}

export function routePermission(meta: RouteAccessMeta, kind: WorkspaceKind): string | undefined {
  return (kind === 'platform' ? meta.platformPermission : meta.tenantPermission) || undefined
}

export function canVisit(
  identity: Identity,
  target: RouteLocationRaw,
  menus: MenuState,
  registry: PageRegistry,
  resolver: RouteResolver,
): boolean {
  let resolved: ReturnType<RouteResolver['resolve']>
  try {
    resolved = resolver.resolve(target)
  } catch {
    return false
  }
  if (!pathAllowed(identity, resolved.path, menus, registry)) return false
  if (resolved.matched.length === 0 || resolved.name === 'unmatched') return false
  const kind = workspaceKind(identity)
  const meta = resolved.meta as RouteAccessMeta
  if (meta.workspaces && !meta.workspaces.includes(kind)) return false
  const permission = routePermission(meta, kind)
  return !permission || can(identity, permission)
}

export function homePath(identity: Identity, menus: MenuState, registry: PageRegistry): string {
  if (!menus.ready) return NO_ACCESS_PATH
  const kind = workspaceKind(identity)
  const items = menus.visible.filter((node) => node.type === 'item' && node.path)
  const preferred = PREFERRED_HOME[kind]
  if (items.some((node) => node.path === preferred)) return preferred
  if (items.length > 0) return items[0].path as string
  if (pathAllowed(identity, ACCOUNT_ENTRY_PATH, menus, registry)) return ACCOUNT_ENTRY_PATH
  for (const hub of SETTINGS_HUBS.filter((candidate) => candidate.id !== 'personal')) {
    for (const tab of hub.tabs) {
      if (!hubTabExists(tab, kind, registry)) continue
      const permission = policyPermission(tab.policy, kind)
      if (permission && can(identity, permission)) return tab.path
    }
  }
  return NO_ACCESS_PATH
}

export function safeRedirect(identity: Identity, redirect: unknown, menus: MenuState, registry: PageRegistry): string {
  if (
    typeof redirect === 'string' &&
    redirect.startsWith('/') &&
    !redirect.startsWith('//') &&
    !redirect.includes('\\')
  ) {
    const path = redirect.split(/[?#]/, 1)[0]
    if (pathAllowed(identity, path, menus, registry)) return redirect
  }
  return homePath(identity, menus, registry)
}

const RENAMED_PATHS: Readonly<Record<string, string>> = {
  '/settings/users': '/users',
  '/platform-users': '/users',
  '/platform-roles': '/settings/roles',
  '/settings/tenants': '/tenants',
}

export function normalisePath(path: string): string {
  const lower = path.toLowerCase().replace(/\/+$/, '') || '/'
  return RENAMED_PATHS[lower] ?? lower
}

export interface HubEntry {
  id: string
  label: string
  icon: string
  path: string
}

export function hubEntries(kind: WorkspaceKind, visit: (path: string) => boolean): HubEntry[] {
  return SETTINGS_HUBS.flatMap((hub) => {
    const first = hub.tabs.find((tab) => tab.workspaces.includes(kind) && visit(tab.path))
    return first ? [{ id: `hub:${hub.id}`, label: hub.label, icon: hub.icon, path: first.path }] : []
  })
}

export interface TabGroup {
  id: string
  label: string
  tabs: { label: string; path: string }[]
}

/** The tabbed menu entry holding the path, else the settings hub of the route; only visitable tabs are listed. */
export function tabGroupOf(
  path: string,
  tree: readonly MenuTreeNode[],
  kind: WorkspaceKind,
  visit: (path: string) => boolean,
  settingsHub?: string,
): TabGroup | undefined {
  const search = (nodes: readonly MenuTreeNode[]): MenuTreeNode | undefined => {
    for (const node of nodes) {
      if (node.type === 'tabs' && node.children.some((tab) => tab.path === path)) return node
      const inner = search(node.children)
      if (inner) return inner
    }
    return undefined
  }
  const tabsNode = search(tree)
  if (tabsNode) {
    return {
      id: tabsNode.id,
      label: tabsNode.label,
      tabs: tabsNode.children
        .filter((tab) => tab.path && visit(tab.path))
        .map((tab) => ({ label: tab.label, path: tab.path as string })),
    }
  }
  const hub = SETTINGS_HUBS.find((candidate) => candidate.id === settingsHub)
  if (!hub) return undefined
  return {
    id: `hub:${hub.id}`,
    label: hub.label,
    tabs: hub.tabs
      .filter((tab) => tab.workspaces.includes(kind) && visit(tab.path))
      .map(({ label, path }) => ({ label, path })),
  }
}
