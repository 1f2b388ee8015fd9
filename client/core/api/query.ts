// Query strings from plain records: arrays repeat their key with "[]", dates become ISO text, nulls are left out,
// and nested records become dotted keys ("attribute": {"lvl": 3} is sent as "attribute.lvl=3").

export type QueryValue = string | number | boolean | Date | null | undefined
export interface QueryRecord {
  [key: string]: QueryValue | readonly QueryValue[] | QueryRecord
}
export type Query = QueryRecord | URLSearchParams

function scalar(value: QueryValue): string | undefined {
  if (value === null || value === undefined) return undefined
  if (value instanceof Date) return value.toISOString()
  return String(value)
}

function isRecord(value: unknown): value is QueryRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && !(value instanceof Date)
}

function append(params: URLSearchParams, key: string, value: QueryRecord[string]): void {
  if (Array.isArray(value)) {
    for (const item of value as readonly QueryValue[]) {
      const encoded = scalar(item)
      if (encoded !== undefined) params.append(`${key}[]`, encoded)
    }
  } else if (isRecord(value)) {
    for (const [inner, entry] of Object.entries(value)) append(params, `${key}.${inner}`, entry)
  } else {
    const encoded = scalar(value as QueryValue)
    if (encoded !== undefined) params.append(key, encoded)
  }
}

export function buildQuery(query: Query | undefined): string {
  if (!query) return ''
  if (query instanceof URLSearchParams) return query.toString()
  const params = new URLSearchParams()
  for (const [key, value] of Object.entries(query)) append(params, key, value)
  return params.toString()
}
