// Sidebar rules: which entry is active, and which submenus hold the current page.
import type { MenuTreeNode } from '@/core/router/access'

/** The id of the active entry: the hub's entry on a hub tab, else the entry of the path or of its tab group. */
export function activeEntryId(tree: readonly MenuTreeNode[], path: string, settingsHub?: string): string | undefined {
  if (settingsHub) return `hub:${settingsHub}`
  const search = (nodes: readonly MenuTreeNode[]): string | undefined => {
    for (const node of nodes) {
      if (node.type === 'item' && node.path === path) return node.id
      if (node.type === 'tabs' && node.children.some((tab) => tab.path === path)) return node.id
      const inner = node.type === 'group' || node.type === 'submenu' ? search(node.children) : undefined
      if (inner) return inner
    }
    return undefined
  }
  return search(tree)
}

/** The submenus on the way to the entry of the path. */
export function submenusHolding(tree: readonly MenuTreeNode[], path: string): string[] {
  const holds = (node: MenuTreeNode): boolean => node.path === path || node.children.some((child) => holds(child))
  const found: string[] = []
  const walk = (nodes: readonly MenuTreeNode[]) => {
    for (const node of nodes) {
      if (node.type === 'submenu' && holds(node)) found.push(node.id)
      if (node.type === 'group' || node.type === 'submenu') walk(node.children)
    }
  }
  walk(tree)
  return found
}

export const countBadge = (n: number) => (n > 99 ? '99+' : String(n))
