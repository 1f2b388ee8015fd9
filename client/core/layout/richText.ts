// Shows a notice's rich-text document without trusting it: the document (HTML text or an editor's JSON document)
// is turned into virtual nodes of a small set of tags; everything else is dropped, text stays text.
import { h, type VNode } from 'vue'

const ALLOWED_TAGS = new Set([
  'p',
  'br',
  'strong',
  'b',
  'em',
  'i',
  'u',
  's',
  'del',
  'code',
  'pre',
  'blockquote',
  'h1',
  'h2',
  'h3',
  'h4',
  'ul',
  'ol',
  'li',
  'a',
  'span',
  'div',
  'table',
  'thead',
  'tbody',
  'tr',
  'th',
  'td',
  'hr',
  'mark',
  'sub',
  'sup',
])
/** Elements whose content is dropped together with them. */
const DROPPED_WITH_CONTENT = new Set([
  'script',
  'style',
  'iframe',
  'object',
  'embed',
  'template',
  'noscript',
  'svg',
  'math',
])

export function safeHref(value: string | null | undefined): string | undefined {
  if (!value) return undefined
  const trimmed = value.trim()
  return /^(https?:|mailto:)/i.test(trimmed) ? trimmed : undefined
}

function linkProps(href: string | undefined) {
  return href ? { href, target: '_blank', rel: 'noopener noreferrer' } : {}
}

function fromDom(node: Node): (VNode | string)[] {
  if (node.nodeType === 3) return [node.textContent ?? '']
  if (node.nodeType !== 1) return []
  const element = node as Element
  const tag = element.tagName.toLowerCase()
  if (DROPPED_WITH_CONTENT.has(tag)) return []
  const children = [...element.childNodes].flatMap(fromDom)
  if (!ALLOWED_TAGS.has(tag)) return children
  const props: Record<string, unknown> = tag === 'a' ? linkProps(safeHref(element.getAttribute('href'))) : {}
  if (tag === 'td' || tag === 'th') {
    for (const name of ['colspan', 'rowspan']) {
      const span = Number(element.getAttribute(name))
      if (Number.isInteger(span) && span > 1 && span < 100) props[name] = span
    }
  }
  return [h(tag, props, children)]
}

interface DocNode {
  type?: string
  text?: string
  attrs?: Record<string, unknown>
  marks?: { type?: string; attrs?: Record<string, unknown> }[]
  content?: DocNode[]
}

const DOC_TAGS: Readonly<Record<string, string>> = {
  paragraph: 'p',
  bulletList: 'ul',
  orderedList: 'ol',
  listItem: 'li',
  blockquote: 'blockquote',
  codeBlock: 'pre',
  horizontalRule: 'hr',
  hardBreak: 'br',
  table: 'table',
  tableRow: 'tr',
  tableHeader: 'th',
  tableCell: 'td',
}
const MARK_TAGS: Readonly<Record<string, string>> = {
  bold: 'strong',
  italic: 'em',
  underline: 'u',
  strike: 's',
  code: 'code',
  highlight: 'mark',
}

function fromDoc(node: DocNode, depth = 0): (VNode | string)[] {
  if (!node || typeof node !== 'object' || depth > 64) return []
  if (node.type === 'text') {
    let result: VNode | string = typeof node.text === 'string' ? node.text : ''
    for (const mark of node.marks ?? []) {
      if (mark?.type === 'link') result = h('a', linkProps(safeHref(String(mark.attrs?.href ?? ''))), [result])
      else if (mark?.type && MARK_TAGS[mark.type]) result = h(MARK_TAGS[mark.type], [result])
    }
    return [result]
  }
  const children = Array.isArray(node.content) ? node.content.flatMap((child) => fromDoc(child, depth + 1)) : []
  if (node.type === 'heading') {
    const level = Math.min(4, Math.max(1, Number(node.attrs?.level) || 2))
    return [h(`h${level}`, children)]
  }
  const tag = node.type ? DOC_TAGS[node.type] : undefined
  if (tag === 'table') return [h('table', [h('tbody', children)])]
  return tag ? [h(tag, children)] : children
}

/** Virtual nodes for a rich-text document; an empty list when there is nothing to show. */
export function richTextNodes(content: unknown): (VNode | string)[] {
  if (typeof content === 'string') {
    if (content.trim() === '') return []
    const parsed = new DOMParser().parseFromString(content, 'text/html')
    return [...parsed.body.childNodes].flatMap(fromDom)
  }
  if (content && typeof content === 'object') return fromDoc(content as DocNode)
  return []
}
