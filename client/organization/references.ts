// The department and employee reference lists read as the records they are (entries that do not read are left
// out, as the lists themselves do with entries lacking an id).
import type { ReferenceEntry } from '@/core/references'
import { department, employee, type Department, type Employee } from './api'

function readAll<T>(
  reader: { safeParse(value: unknown): { success: true; data: T } | { success: false } },
  entries: readonly ReferenceEntry[],
): T[] {
  const out: T[] = []
  for (const entry of entries) {
    const result = reader.safeParse(entry)
    if (result.success) out.push(result.data)
  }
  return out
}

export const readDepartments = (entries: readonly ReferenceEntry[]): Department[] => readAll(department, entries)
export const readEmployees = (entries: readonly ReferenceEntry[]): Employee[] => readAll(employee, entries)
