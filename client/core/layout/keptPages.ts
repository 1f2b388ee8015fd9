// Kept pages: the menu pages that stay alive while the user visits others. The list is ordered by first visit;
// a new version rebuilds a page the next time it is shown.

export interface KeptPage {
  /** The normalised path of a menu page. */
  path: string
  /** The full path (with query and hash) last shown under that path. */
  url: string
  version: number
}

export const WORKBENCH_PATH = '/workbench'

/** Records a visit: the kept page of the path takes the new full path, or a new one is appended. */
export function recordVisit(
  list: readonly KeptPage[],
  path: string,
  fullPath: string,
  isMenuPage: (path: string) => boolean,
): KeptPage[] {
  if (path === WORKBENCH_PATH || !isMenuPage(path)) return list as KeptPage[]
  const index = list.findIndex((page) => page.path === path)
  if (index === -1) return [...list, { path, url: fullPath, version: 0 }]
  if (list[index].url === fullPath) return list as KeptPage[]
  return list.map((page, at) => (at === index ? { ...page, url: fullPath } : page))
}

/** After the menus were rebuilt: pages that are no longer menu pages go, all others get a new version. */
export function afterMenusRebuilt(list: readonly KeptPage[], isMenuPage: (path: string) => boolean): KeptPage[] {
  return list.filter((page) => isMenuPage(page.path)).map((page) => ({ ...page, version: page.version + 1 }))
}

/** While an operation is pending, only a navigation to the same full path or to the sign-in page may go ahead. */
export function navigationRefused(
  pending: number,
  fromFullPath: string,
  to: { path: string; fullPath: string },
): boolean {
  return pending > 0 && to.fullPath !== fromFullPath && to.path !== '/login'
}
