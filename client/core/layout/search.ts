// Quick search: the local entries (menus and hub tabs), their matching with pinyin, and the service's groups.
import { shallowRef } from 'vue'
import type { MenuTreeNode } from '@/core/router/access'
import type { PlatformSearchAnswer, SearchItem, TenantSearchAnswer } from './api'

export const QUERY_MAX_LENGTH = 100
export const REMOTE_DELAY_MS = 250

export interface LocalEntry {
  id: string
  label: string
  /** The labels of its ancestors, joined by " / ". */
  description: string
  path: string
  icon?: string
}

export interface HubGroup {
  id: string
  label: string
  icon?: string
  tabs: readonly { path: string; label: string }[]
}

/** Every item of the visible tree and every visitable hub tab, in menu order. */
export function localEntries(
  tree: readonly MenuTreeNode[],
  hubs: readonly HubGroup[],
  canVisit: (path: string) => boolean,
): LocalEntry[] {
  const entries: LocalEntry[] = []
  const walk = (nodes: readonly MenuTreeNode[], ancestors: MenuTreeNode[]) => {
    for (const node of nodes) {
      if (node.type === 'separator') continue
      if (node.type === 'item') {
        if (node.path && canVisit(node.path)) {
          const icon = node.icon ?? [...ancestors].reverse().find((parent) => parent.icon)?.icon
          entries.push({
            id: node.id,
            label: node.label,
            description: ancestors.map((parent) => parent.label).join(' / '),
            path: node.path,
            icon,
          })
        }
        continue
      }
      walk(node.children, [...ancestors, node])
    }
  }
  walk(tree, [])
  for (const hub of hubs) {
    for (const tab of hub.tabs) {
      if (canVisit(tab.path)) {
        entries.push({
          id: `hub:${hub.id}:${tab.path}`,
          label: tab.label,
          description: hub.label,
          path: tab.path,
          icon: hub.icon,
        })
      }
    }
  }
  return entries
}

export function queryTerms(query: string): string[] {
  return query.toLowerCase().trim().split(/\s+/).filter(Boolean)
}

interface Spellings {
  plain: string
  full: string
  initials: string
}

const spellingCache = new Map<string, { full: string; initials: string }>()

type PinyinFunction = typeof import('pinyin-pro').pinyin
/** The Chinese-to-pinyin table is large, so it is loaded when quick search first opens. */
export const pinyinTable = shallowRef<PinyinFunction | null>(null)
let loading: Promise<void> | null = null

export function loadPinyin(): Promise<void> {
  loading ??= import('pinyin-pro').then(
    (module) => void (pinyinTable.value = module.pinyin),
    () => void (loading = null),
  )
  return loading
}

/** The full spelling and the initials of a text, lower-case and without spaces; other characters stay as they are. */
export function spellings(text: string): { full: string; initials: string } {
  const pinyin = pinyinTable.value
  if (!pinyin) return { full: '', initials: '' }
  const cached = spellingCache.get(text)
  if (cached) return cached
  const options = { toneType: 'none', type: 'array', nonZh: 'consecutive', v: true } as const
  const squeeze = (parts: string[]) =>
    parts
      .join('')
      .toLowerCase()
      .replace(/[\s/]+/g, '')
  const result = {
    full: squeeze(pinyin(text, options)),
    initials: squeeze(pinyin(text, { ...options, pattern: 'first' })),
  }
  spellingCache.set(text, result)
  return result
}

function spellingsOf(entry: LocalEntry): Spellings {
  const words = `${entry.label}${entry.description}`
  return {
    plain: `${entry.label}${entry.description}${entry.path}`.toLowerCase(),
    ...spellings(words),
  }
}

function termMatches(term: string, entry: Spellings): boolean {
  if (entry.plain.includes(term)) return true
  // Only a Latin term can be a spelling; "v" stands for "ü" as on a pinyin keyboard.
  if (!/^[a-z]+$/.test(term)) return false
  return entry.full.includes(term) || entry.initials.includes(term)
}

/** Entries matching every term of the query; one whose label is the whole trimmed query comes first. */
export function matchEntries(entries: readonly LocalEntry[], query: string): LocalEntry[] {
  const terms = queryTerms(query)
  if (terms.length === 0) return []
  const whole = query.trim().toLowerCase()
  const found = entries.filter((entry) => {
    const spelt = spellingsOf(entry)
    return terms.every((term) => termMatches(term, spelt))
  })
  const exact = found.filter((entry) => entry.label.toLowerCase() === whole)
  return [...exact, ...found.filter((entry) => entry.label.toLowerCase() !== whole)]
}

/** "前 n 项，共 m 项" when the service holds more than it sent. */
export function moreText(shown: number, total: number): string | undefined {
  return total > shown ? `前${shown}项，共${total}项` : undefined
}

export interface TextPart {
  text: string
  marked: boolean
}

/** Splits a text so that every occurrence of a query term is marked (case-insensitive). */
export function markTerms(text: string, terms: readonly string[]): TextPart[] {
  const lower = text.toLowerCase()
  const marks = new Array<boolean>(text.length).fill(false)
  for (const term of terms) {
    if (!term) continue
    for (let at = lower.indexOf(term); at !== -1; at = lower.indexOf(term, at + 1)) {
      marks.fill(true, at, at + term.length)
    }
  }
  const parts: TextPart[] = []
  for (let index = 0; index < text.length; index += 1) {
    const last = parts.at(-1)
    if (last && last.marked === marks[index]) last.text += text[index]
    else parts.push({ text: text[index], marked: marks[index] })
  }
  return parts
}

export interface ResultGroup {
  id: string
  label: string
  items: ResultEntry[]
  /** "前 n 项，共 m 项", when the service holds more. */
  more?: string
}

export interface ResultEntry {
  key: string
  group: string
  label: string
  description?: string
  match?: string
  path: string
}

export const TENANT_GROUP_LABELS: Readonly<Record<string, string>> = {
  accounts: '账号',
  'after-sale': '售后',
  organization: '组织',
  pricing: '改价',
  recovery: '回收',
  reports: '报表',
  sales: '销售',
  selection: '选号',
  stores: '店铺',
  tasks: '任务',
}

/** The key that makes any page open the notice inbox at a notice. */
export const REPORT_NOTICE_KEY = 'reportNotice'

/** The current full path with `reportNotice` set to the notice id. */
export function withReportNotice(fullPath: string, id: string): string {
  const hashAt = fullPath.indexOf('#')
  const hash = hashAt === -1 ? '' : fullPath.slice(hashAt)
  const beforeHash = hashAt === -1 ? fullPath : fullPath.slice(0, hashAt)
  const [path, search = ''] = beforeHash.split('?', 2)
  const params = new URLSearchParams(search)
  params.set(REPORT_NOTICE_KEY, id)
  return `${path}?${params.toString()}${hash}`
}

function entriesOf(
  group: string,
  items: readonly SearchItem[] | undefined,
  path: (item: SearchItem) => string,
  canVisit: (path: string) => boolean,
) {
  return (items ?? [])
    .map((item) => ({
      key: `${group}:${item.id}`,
      group,
      label: item.label,
      description: item.description || undefined,
      match: item.match || undefined,
      path: path(item),
    }))
    .filter((entry) => !!entry.path && canVisit(entry.path))
}

/** The tenant service groups; report entries open the current page at the notice. */
export function tenantGroups(
  answer: TenantSearchAnswer,
  currentFullPath: string,
  canVisit: (path: string) => boolean,
): ResultGroup[] {
  return (answer.groups ?? []).flatMap((group) => {
    const items = entriesOf(
      group.id,
      group.items,
      (item) => (group.id === 'reports' ? withReportNotice(currentFullPath, item.id) : item.path),
      canVisit,
    )
    if (items.length === 0) return []
    const sent = group.items?.length ?? 0
    return [
      {
        id: group.id,
        label: group.label || TENANT_GROUP_LABELS[group.id] || group.id,
        items,
        more: moreText(sent, group.total ?? sent),
      },
    ]
  })
}

export function platformGroups(answer: PlatformSearchAnswer, canVisit: (path: string) => boolean): ResultGroup[] {
  const blocks = [
    { id: 'tenants', label: '租户', block: answer.tenants },
    { id: 'accounts', label: '租户账号', block: answer.accounts },
  ]
  return blocks.flatMap(({ id, label, block }) => {
    const items = entriesOf(id, block?.items, (item) => item.path, canVisit)
    if (items.length === 0) return []
    const sent = block?.items?.length ?? 0
    return [{ id, label, items, more: moreText(sent, block?.total ?? sent) }]
  })
}
