// Release notes as the update card shows them: "#" headings open sections, other lines are their items.
import type { Tone } from '@/core/ui'

export interface ReleaseSection {
  title: string
  tone: Tone
  items: string[]
}

export type NotesTone = 'primary' | 'sky' | 'green' | 'muted'

const TONE_RULES: ReadonlyArray<readonly [NotesTone, readonly string[]]> = [
  ['primary', ['新功能', '新增', 'feat']],
  ['sky', ['优化', '改进', 'improve', 'perf']],
  ['green', ['修复', 'fix']],
]

/** The tone of a section title; the first rule that matches wins, letters compared without case. */
export function notesTone(title: string): NotesTone {
  const text = title.toLowerCase()
  for (const [tone, words] of TONE_RULES) if (words.some((w) => text.includes(w))) return tone
  return 'muted'
}

const KIT_TONE: Readonly<Record<NotesTone, Tone>> = { primary: 'brand', sky: 'cyan', green: 'green', muted: 'grey' }

export function parseReleaseNotes(body: string | null | undefined): ReleaseSection[] {
  const sections: ReleaseSection[] = []
  let current: ReleaseSection | null = null
  for (const raw of (body ?? '').split(/\r?\n/)) {
    const line = raw.trim()
    if (!line) continue
    const heading = /^#{1,6} (.+)$/.exec(line)
    if (heading) {
      const title = heading[1].trim()
      current = { title, tone: KIT_TONE[notesTone(title)], items: [] }
      sections.push(current)
      continue
    }
    if (!current) {
      current = { title: '', tone: KIT_TONE.muted, items: [] }
      sections.push(current)
    }
    const item = raw.trimStart().replace(/^[-*] /, '').trim()
    if (item) current.items.push(item)
  }
  return sections.filter((s) => s.items.length > 0)
}
