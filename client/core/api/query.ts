// Query strings from plain records: arrays repeat their key with "[]", dates become ISO text, nulls are left out.

export type QueryValue = string | number | boolean | Date | null | undefined
export type QueryRecord = Record<string, QueryValue | readonly QueryValue[]>
export type Query = QueryRecord | URLSearchParams

function scalar(value: QueryValue): string | undefined {
  if (value === null || value === undefined) return undefined
  if (value instanceof Date) return value.toISOString()
  return String(value)
}

export function buildQuery(query: Query | undefined): string {
  if (!query) return ''
  if (query instanceof URLSearchParams) return query.toString()
  const params = new URLSearchParams()
  for (const [key, value] of Object.entries(query)) {
    if (Array.isArray(value)) {
      for (const item of value as readonly QueryValue[]) {
        const encoded = scalar(item)
        if (encoded !== undefined) params.append(`${key}[]`, encoded)
      }
    } else {
      const encoded = scalar(value as QueryValue)
      if (encoded !== undefined) params.append(key, encoded)
    }
  }
  return params.toString()
}
