import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useIdentityStore } from '@/core/session'
import { referenceName, referenceOptions, emptyLists, type ReferenceLists } from './kinds'
import { useReferenceLists } from './useReferenceLists'

vi.mock('vue-sonner', () => ({ toast: Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn() }) }))
import { toast } from 'vue-sonner'

type Answer = { status: number; body: unknown }
let answers: Record<string, Answer>
let requested: string[]

function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } })
}

beforeEach(() => {
  vi.mocked(toast.error).mockClear()
  setActivePinia(createPinia())
  requested = []
  answers = {}
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: string) => {
      const url = new URL(input, 'http://workbench.test')
      const key = url.pathname.replace('/api/v1', '')
      requested.push(key + url.search)
      const answer = answers[key] ?? { status: 404, body: { code: 'NOT_FOUND', message: '接口不存在', requestId: 'r' } }
      return json(answer.status, answer.body)
    }),
  )
})

const identity = (permissions: string[]) => ({
  status: 200,
  body: { username: 'li', isAdmin: false, roles: [], permissions, workspace: 'tenant', actorId: 'a1' },
})

describe('loading the reference lists', () => {
  it('reads the identity first, then only the kinds the user may read', async () => {
    answers['/auth/me'] = identity(['account.view'])
    answers['/games'] = { status: 200, body: { items: [{ id: 7, name: '王者', enabled: true }] } }
    answers['/game-servers'] = { status: 200, body: { items: [] } }
    answers['/employees'] = { status: 200, body: { items: [{ id: 'e1', displayName: '张三' }, { name: '无 id' }] } }
    answers['/dictionary-items'] = { status: 200, body: { items: [{ id: 'd1', label: '闲鱼', enabled: false }] } }
    const references = useReferenceLists({ immediate: false })
    expect(await references.load()).toBe(true)

    expect(requested[0]).toBe('/auth/me')
    expect(requested.slice(1).sort()).toEqual([
      '/dictionary-items?page=1&pageSize=100&includeDeleted=true',
      '/employees',
      '/game-servers',
      '/games',
    ])
    expect(references.lists.value.games).toEqual([{ id: '7', name: '王者', enabled: true }])
    expect(references.lists.value['game-servers']).toEqual([])
    expect(references.lists.value.departments).toEqual([])
    expect(references.name('employees', 'e1')).toBe('张三')
    expect(references.options('dictionary-items')).toEqual([])
    expect(useIdentityStore().identity.actorId).toBe('a1')
    expect(toast.error).not.toHaveBeenCalled()
  })

  it.each([
    [
      'a failing list',
      { status: 500, body: { code: 'INTERNAL', message: '部门读取失败', requestId: 'r' } },
      '部门读取失败',
    ],
    // not an empty list in disguise: the user must learn that the departments could not be read
    ['a missing endpoint', undefined, '接口不存在'],
  ])('reports %s, leaves it empty and resolves false', async (_name, answer, shown) => {
    answers['/auth/me'] = identity(['departments.view'])
    if (answer) answers['/departments'] = answer
    const references = useReferenceLists({ immediate: false, kinds: ['departments'] })
    expect(await references.load()).toBe(false)
    expect(requested).toEqual(['/auth/me', '/departments'])
    expect(references.lists.value.departments).toEqual([])
    expect(toast.error).toHaveBeenCalledTimes(1)
    expect(toast.error).toHaveBeenCalledWith(shown, expect.anything())
  })

  it('reads only the lists the page asks for; departments.view reads the employees too', async () => {
    answers['/auth/me'] = identity(['departments.view', 'account.view'])
    answers['/departments'] = { status: 200, body: { items: [{ id: 'd1', name: '销售部', enabled: true }] } }
    answers['/employees'] = { status: 200, body: { items: [{ id: 'e1', name: '张三', enabled: true }] } }
    const staffPage = useReferenceLists({ immediate: false, kinds: ['departments', 'employees'] })
    expect(await staffPage.load()).toBe(true)
    expect(requested.slice(1).sort()).toEqual(['/departments', '/employees'])

    requested = []
    answers['/auth/me'] = identity(['departments.view'])
    expect(await useReferenceLists({ immediate: false }).load()).toBe(true)
    expect(requested.slice(1).sort()).toEqual(['/departments', '/employees'])
  })

  it('loads nothing when the identity cannot be read', async () => {
    answers['/auth/me'] = { status: 200, body: { nonsense: true } }
    const references = useReferenceLists({ immediate: false })
    expect(await references.load()).toBe(false)
    expect(requested).toEqual(['/auth/me'])
  })
})

describe('names and options', () => {
  const lists: ReferenceLists = {
    ...emptyLists(),
    games: [
      { id: 'g1', displayName: '王者荣耀', name: '王者', enabled: true },
      { id: 'g2', name: '和平精英' },
      { id: 'g3', label: '原神', enabled: false },
      { id: 'g4', displayName: '' },
    ],
  }

  it.each([
    ['g1', '王者荣耀'],
    ['g2', '和平精英'],
    ['g3', '原神'],
    ['g4', 'g4'],
    ['g9', 'g9'],
    ['', '—'],
    [null, '—'],
  ])('%j is named %s', (id, name) => {
    expect(referenceName(lists, 'games', id)).toBe(name)
  })

  it('offers only enabled entries that pass the predicate', () => {
    expect(referenceOptions(lists, 'games')).toEqual([
      { value: 'g1', label: '王者荣耀' },
      { value: 'g2', label: '和平精英' },
      { value: 'g4', label: 'g4' },
    ])
    expect(referenceOptions(lists, 'games', (entry) => entry.id !== 'g1').map((o) => o.value)).toEqual(['g2', 'g4'])
  })
})
