/** Joins class names, skipping empty ones; later classes come last so callers can extend a component's own. */
export type ClassValue = string | false | null | undefined | ClassValue[] | Record<string, boolean | undefined>

export function cn(...values: ClassValue[]): string {
  const out: string[] = []
  const walk = (value: ClassValue) => {
    if (!value) return
    if (typeof value === 'string') out.push(value)
    else if (Array.isArray(value)) value.forEach(walk)
    else for (const [name, on] of Object.entries(value)) if (on) out.push(name)
  }
  values.forEach(walk)
  return out.join(' ')
}
