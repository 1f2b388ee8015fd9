// The twelve built-in avatar pictures, named "builtin:01" to "builtin:12".
const files = import.meta.glob<string>('../../assets/avatars/*.svg', { eager: true, import: 'default', query: '?url' })

export const BUILTIN_AVATARS: readonly string[] = Object.keys(files)
  .sort()
  .map((path) => files[path])

export const BUILTIN_AVATAR_IDS: readonly string[] = BUILTIN_AVATARS.map(
  (_, i) => `builtin:${String(i + 1).padStart(2, '0')}`,
)

/** The address of a picture source: a built-in name, a URL or data URL as given, or none. */
export function avatarSource(source: string | null | undefined): string | undefined {
  if (!source) return undefined
  const builtin = /^builtin:(\d{2})$/.exec(source)
  if (builtin) {
    const index = Number(builtin[1]) - 1
    return BUILTIN_AVATARS[index]
  }
  return source
}

export function avatarInitial(name: string | null | undefined): string {
  const first = Array.from((name ?? '').trim())[0]
  return first ? first.toUpperCase() : '用'
}

export function avatarAlt(name: string | null | undefined): string {
  return `${(name ?? '').trim() || '用户'}的头像`
}
