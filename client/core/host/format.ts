// Small display rules of the update card.

const MB = 1048576

/** Bytes as megabytes with one decimal ("1.5"). */
export function megabytes(bytes: number): string {
  return (Math.max(0, bytes) / MB).toFixed(1)
}

/** A publication date in the Chinese locale's date format, or the text itself when it is not a date. */
export function releaseDate(text: string): string {
  const time = Date.parse(text)
  if (Number.isNaN(time)) return text
  return new Date(time).toLocaleDateString('zh-CN')
}

/** The leading integer of a version ("v1.2.3" → 1), after one leading "v" or "V". */
export function majorVersion(version: string): number | null {
  const match = /^[vV]?(\d+)/.exec(version.trim())
  return match ? Number(match[1]) : null
}

/** An update is required when its major number is greater than the running one's. */
export function isRequiredUpdate(current: string, offered: string): boolean {
  const from = majorVersion(current)
  const to = majorVersion(offered)
  return from !== null && to !== null && to > from
}
