// The department tree as the staff page shows it: tree order, subtrees, parent choices and the counts beside
// each department.

export interface TreeDepartment {
  id: string
  name: string
  parentId: string
  enabled: boolean
  sortOrder?: number
}

export interface TreeLine<D extends TreeDepartment = TreeDepartment> {
  department: D
  depth: number
}

const bySortOrderThenId = (a: TreeDepartment, b: TreeDepartment) =>
  (a.sortOrder ?? 0) - (b.sortOrder ?? 0) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)

/**
 * Depth first from the top, children by `sortOrder` (missing counts as 0) then `id`. Departments that cannot be
 * reached from the top (a missing parent, a loop) follow at the top level, each with what hangs below it.
 */
export function treeOrder<D extends TreeDepartment>(departments: readonly D[]): TreeLine<D>[] {
  const children = new Map<string, D[]>()
  for (const d of departments) {
    const list = children.get(d.parentId) ?? []
    list.push(d)
    children.set(d.parentId, list)
  }
  for (const list of children.values()) list.sort(bySortOrderThenId)
  const out: TreeLine<D>[] = []
  const seen = new Set<string>()
  const walk = (d: D, depth: number) => {
    if (seen.has(d.id)) return
    seen.add(d.id)
    out.push({ department: d, depth })
    for (const child of children.get(d.id) ?? []) walk(child, depth + 1)
  }
  for (const top of children.get('') ?? []) walk(top, 0)
  for (const d of [...departments].sort(bySortOrderThenId)) walk(d, 0)
  return out
}

/** The department and every department below it. */
export function subtreeOf(departments: readonly TreeDepartment[], id: string): Set<string> {
  const found = new Set([id])
  let grew = true
  while (grew) {
    grew = false
    for (const d of departments)
      if (!found.has(d.id) && found.has(d.parentId)) {
        found.add(d.id)
        grew = true
      }
  }
  return found
}

/** Parents a department may move under: enabled ones outside its own subtree, in tree order. */
export function parentChoices<D extends TreeDepartment>(departments: readonly D[], editingId?: string): TreeLine<D>[] {
  const excluded = editingId ? subtreeOf(departments, editingId) : new Set<string>()
  return treeOrder(departments).filter((line) => line.department.enabled && !excluded.has(line.department.id))
}

export type DepartmentSelection = { kind: 'all' } | { kind: 'unassigned' } | { kind: 'department'; id: string }

/** Rows whose department lies in the selection ("未分配部门": rows without one). */
export function rowsIn<R extends { departmentId: string }>(
  rows: readonly R[],
  departments: readonly TreeDepartment[],
  selection: DepartmentSelection,
): R[] {
  if (selection.kind === 'all') return [...rows]
  if (selection.kind === 'unassigned') return rows.filter((row) => !row.departmentId)
  const subtree = subtreeOf(departments, selection.id)
  return rows.filter((row) => !!row.departmentId && subtree.has(row.departmentId))
}

export interface TreeCounts {
  all: number
  unassigned: number
  /** Rows in each department's subtree. */
  byDepartment: Map<string, number>
}

export function countRows(
  rows: readonly { departmentId: string }[],
  departments: readonly TreeDepartment[],
): TreeCounts {
  const direct = new Map<string, number>()
  for (const row of rows) if (row.departmentId) direct.set(row.departmentId, (direct.get(row.departmentId) ?? 0) + 1)
  const byDepartment = new Map<string, number>()
  for (const d of departments) {
    let n = 0
    for (const id of subtreeOf(departments, d.id)) n += direct.get(id) ?? 0
    byDepartment.set(d.id, n)
  }
  return { all: rows.length, unassigned: rows.filter((row) => !row.departmentId).length, byDepartment }
}
