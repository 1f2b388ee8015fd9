import { describe, expect, it } from 'vitest'
import { afterMenusRebuilt, navigationRefused, recordVisit, type KeptPage } from './keptPages'

const menuPages = new Set(['/accounts', '/tasks', '/workbench', '/stores'])
const isMenuPage = (path: string) => menuPages.has(path)

describe('kept pages', () => {
  it('keeps menu pages in order of first visit and remembers the last full path under each', () => {
    let list: KeptPage[] = []
    list = recordVisit(list, '/accounts', '/accounts', isMenuPage)
    list = recordVisit(list, '/tasks', '/tasks?status=running', isMenuPage)
    list = recordVisit(list, '/accounts', '/accounts?game=12#top', isMenuPage)
    expect(list).toEqual([
      { path: '/accounts', url: '/accounts?game=12#top', version: 0 },
      { path: '/tasks', url: '/tasks?status=running', version: 0 },
    ])
  })

  it.each([
    ['the workbench', '/workbench'],
    ['a hub tab', '/settings/profile'],
    ['the account entry page', '/account-entry'],
  ])('makes no kept page for %s', (_name, path) => {
    expect(recordVisit([], path, path, isMenuPage)).toEqual([])
  })

  it('drops pages that left the menus and gives the others a new version when the menus are rebuilt', () => {
    const list: KeptPage[] = [
      { path: '/accounts', url: '/accounts?x=1', version: 0 },
      { path: '/tasks', url: '/tasks', version: 2 },
    ]
    menuPages.delete('/accounts')
    try {
      expect(afterMenusRebuilt(list, isMenuPage)).toEqual([{ path: '/tasks', url: '/tasks', version: 3 }])
    } finally {
      menuPages.add('/accounts')
    }
  })

  it.each([
    [0, '/accounts', '/tasks', false],
    [1, '/accounts', '/tasks', true],
    [1, '/accounts', '/accounts?page=2', true],
    [1, '/accounts?page=2', '/accounts?page=2', false],
    [2, '/accounts', '/login', false],
    [1, '/accounts', '/login?redirect=%2Faccounts', false],
  ])('with %i pending operations a navigation from %s to %s is refused: %s', (pending, from, to, refused) => {
    const path = to.split('?')[0]
    expect(navigationRefused(pending, from, { path, fullPath: to })).toBe(refused)
  })
})
