// The server tree of one game and how the trading platforms name its types and servers.
import type { GameServer, PlatformValueSet } from '../api'

export interface ServerNode {
  entry: GameServer
  children: ServerNode[]
}

const byOrder = (a: GameServer, b: GameServer) => a.sortOrder - b.sortOrder || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)

/** Regions with their servers, by sort order then id; an entry whose parent is missing stands at the top. */
export function serverTree(entries: readonly GameServer[], gameId: string): ServerNode[] {
  const mine = entries.filter((e) => e.gameId === gameId).sort(byOrder)
  const ids = new Set(mine.map((e) => e.id))
  const seen = new Set<string>()
  const top = mine.filter((e) => !e.parentId || !ids.has(e.parentId) || e.parentId === e.id)
  const nodeOf = (entry: GameServer, depth: number): ServerNode => {
    seen.add(entry.id)
    const children =
      depth === 0 ? mine.filter((e) => e.parentId === entry.id && !seen.has(e.id) && e.id !== entry.id) : []
    return { entry, children: children.map((c) => nodeOf(c, depth + 1)) }
  }
  const out: ServerNode[] = []
  for (const entry of top) if (!seen.has(entry.id)) out.push(nodeOf(entry, 0))
  return out
}

export function serverCounts(entries: readonly GameServer[], gameId: string) {
  const mine = entries.filter((e) => e.gameId === gameId)
  return {
    regions: mine.filter((e) => !e.parentId).length,
    selectable: mine.filter((e) => e.selectable && e.enabled).length,
    disabled: mine.filter((e) => !e.enabled).length,
  }
}

export const METHOD_LABELS: Record<string, string> = { import: '批量导入', single: '单个发布' }

export interface PlatformLine {
  caption: string
  text: string
  tooltip: string
  missing: boolean
}

/**
 * One line per value set for an account type (by code) or a server (by id): "不支持" when the record's own flags
 * say the platform does not offer it, else the values, else "不区分" when the method distinguishes nothing of
 * this kind, else "未配置".
 */
export function platformLines(
  sets: readonly PlatformValueSet[],
  kind: 'accountTypes' | 'servers',
  key: string,
  platforms: Record<string, boolean> | undefined,
): PlatformLine[] {
  return sets.map((set) => {
    const caption = [set.platformName, METHOD_LABELS[set.method] ?? ''].filter(Boolean).join('·')
    const map = set[kind]
    const values = map?.[key] ?? []
    if (platforms?.[set.platform] === false) return { caption, text: '不支持', tooltip: '', missing: false }
    if (values.length > 0)
      return {
        caption,
        text: values.map((v) => v.value).join(' / '),
        tooltip: values.map((v) => `${v.label || v.key}：${v.value}`).join('\n'),
        missing: false,
      }
    if (set.method !== '' && (!map || Object.keys(map).length === 0))
      return { caption, text: '不区分', tooltip: '', missing: false }
    return { caption, text: '未配置', tooltip: '', missing: true }
  })
}
