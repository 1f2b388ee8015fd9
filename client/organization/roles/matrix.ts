// The permission catalogue as the matrix shows it, and the rules of editing a permission set: the checkbox
// states of a set, toggling a set, and the dependency rules between keys of both workspaces.

export interface CatalogItem {
  id: string
  label: string
  disabled?: boolean
  superOnly?: boolean
}

export interface CatalogPage {
  id: string
  title: string
  groupId?: string
  groupTitle?: string
  disabled?: boolean
  items: CatalogItem[]
}

export interface CatalogModule {
  title: string
  pages: CatalogPage[]
}

export interface MatrixItem {
  id: string
  label: string
  disabled: boolean
}

export interface MatrixPage {
  id: string
  title: string
  items: MatrixItem[]
}

export interface MatrixGroup {
  id: string
  title: string
  pages: MatrixPage[]
}

export type SetState = 'checked' | 'indeterminate' | 'unchecked'

/** Abilities every tenant administrator has; never part of a scope. */
export const ADMINISTRATOR_ABILITIES = ['users.manage', 'roles.manage'] as const

/**
 * Pages go to the group their `groupId` names, or to a group of their own module; the group takes the title
 * of its first page's `groupTitle`, else the module's title. Groups keep the order of their first page, pages
 * their order inside a group.
 */
export function matrixGroups(modules: readonly CatalogModule[]): MatrixGroup[] {
  const groups: MatrixGroup[] = []
  const byId = new Map<string, MatrixGroup>()
  modules.forEach((module, index) => {
    for (const page of module.pages) {
      const id = page.groupId ?? `module-${index}`
      let group = byId.get(id)
      if (!group) {
        group = { id, title: page.groupTitle ?? module.title, pages: [] }
        byId.set(id, group)
        groups.push(group)
      }
      group.pages.push({
        id: page.id,
        title: page.title,
        items: page.items.map((item) => ({ id: item.id, label: item.label, disabled: item.disabled === true })),
      })
    }
  })
  return groups
}

/**
 * The platform catalogue, a flat list of pages, as one module "平台功能". An item cannot be granted when its
 * page is disabled, it is disabled itself, or only the super administrator holds it.
 */
export function platformModules(pages: readonly CatalogPage[]): CatalogModule[] {
  return [
    {
      title: '平台功能',
      pages: pages.map((page) => ({
        ...page,
        items: page.items.map((item) => ({
          ...item,
          disabled: page.disabled === true || item.disabled === true || item.superOnly === true,
        })),
      })),
    },
  ]
}

/** The catalogue of the scope editors: without the administrator's abilities, and without what is left empty. */
export function scopeCatalog(modules: readonly CatalogModule[]): CatalogModule[] {
  const abilities: readonly string[] = ADMINISTRATOR_ABILITIES
  return modules
    .map((module) => ({
      ...module,
      pages: module.pages
        .map((page) => ({ ...page, items: page.items.filter((item) => !abilities.includes(item.id)) }))
        .filter((page) => page.items.length > 0),
    }))
    .filter((module) => module.pages.length > 0)
}

export function catalogKeys(modules: readonly CatalogModule[]): Set<string> {
  return new Set(modules.flatMap((module) => module.pages.flatMap((page) => page.items.map((item) => item.id))))
}

export function groupItems(group: MatrixGroup): MatrixItem[] {
  return group.pages.flatMap((page) => page.items)
}

export function allItems(groups: readonly MatrixGroup[]): MatrixItem[] {
  return groups.flatMap(groupItems)
}

/**
 * A set checkbox (all, group, page) counts its enabled items; a set without any enabled item counts its
 * disabled ones instead, so it still shows what is held.
 */
export function setState(items: readonly MatrixItem[], selected: ReadonlySet<string>): SetState {
  const enabled = items.filter((item) => !item.disabled)
  const counted = enabled.length > 0 ? enabled : items
  const held = counted.filter((item) => selected.has(item.id)).length
  if (held === 0) return 'unchecked'
  return held === counted.length ? 'checked' : 'indeterminate'
}

export function setDisabled(items: readonly MatrixItem[], matrixDisabled: boolean): boolean {
  return matrixDisabled || items.every((item) => item.disabled)
}

/** Toggling a set adds or removes its enabled items only; disabled items keep their state. */
export function toggleSet(selection: readonly string[], items: readonly MatrixItem[], check: boolean): string[] {
  const next = new Set(selection)
  for (const item of items) {
    if (item.disabled) continue
    if (check) next.add(item.id)
    else next.delete(item.id)
  }
  return [...next]
}

export function toggleItem(selection: readonly string[], id: string, check: boolean): string[] {
  const next = new Set(selection)
  if (check) next.add(id)
  else next.delete(id)
  return [...next]
}

/** Tenant keys: no dashboard without the account list; the dashboard brings it. */
export function tenantDependencies(selection: readonly string[], checked: boolean): string[] {
  const next = new Set(selection)
  if (!checked && !next.has('account.view')) next.delete('dashboard.view')
  if (next.has('dashboard.view')) next.add('account.view')
  return [...next]
}

function platformViewKey(key: string): string | undefined {
  if (key === 'platform.tenant.enter' || key === 'platform.tenants.delete') return 'platform.tenants.view'
  if (key === 'platform.users.reset-password') return 'platform.users.view'
  if (key.endsWith('.manage')) return `${key.slice(0, -'.manage'.length)}.view`
  return undefined
}

/** Platform keys bring their view key, when that key can be granted at all. */
export function platformDependencies(selection: readonly string[], grantable: ReadonlySet<string>): string[] {
  const next = new Set(selection)
  for (const key of selection) {
    const view = platformViewKey(key)
    if (view && grantable.has(view)) next.add(view)
  }
  return [...next]
}

export function grantableKeys(modules: readonly CatalogModule[]): Set<string> {
  return new Set(
    modules.flatMap((module) =>
      module.pages.flatMap((page) => page.items.filter((item) => !item.disabled).map((item) => item.id)),
    ),
  )
}

export function sameKeys(a: readonly string[], b: readonly string[]): boolean {
  const left = new Set(a)
  const right = new Set(b)
  return left.size === right.size && [...left].every((key) => right.has(key))
}

/**
 * A tenant role's new policy after a change in the matrix: the keys of its old policy that the catalogue does
 * not list (the matrix never showed them), plus the new selection.
 */
export function nextPolicy(
  oldPolicy: readonly string[],
  selection: readonly string[],
  catalog: ReadonlySet<string>,
): string[] {
  return [...new Set([...oldPolicy.filter((key) => !catalog.has(key)), ...selection])]
}
