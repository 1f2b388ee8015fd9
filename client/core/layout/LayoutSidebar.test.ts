// The sidebar's "同步待处理" entry against a fake service: the count belongs to the tenant that asked for it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { createRouteServices, fixedRoutes, provideRouteServices, type PageRegistry } from '@/core/router'
import type { Identity } from '@/core/session/identity'
import { useIdentityStore } from '@/core/session/identityStore'
import { fakeService, json } from '@/core/testing/fakeService'
import LayoutSidebar from './LayoutSidebar.vue'

const page = (name: string) => defineComponent({ name, render: () => h('section', name) })
const Layout = defineComponent({ name: 'TestLayout', render: () => h('main') })
const registry: PageRegistry = { layout: Layout, workbench: page('workbench'), tasks: page('tasks') }

const organiser = (tenantId: string): Identity => ({
  username: 'alice',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  tenantId,
  permissions: ['dashboard.view', 'account.view', 'account.organize'],
})

/** Answers of the sync count, handed out per tenant in the order they were asked for. */
function syncCounts() {
  const waiting: Record<string, ((total: number) => void)[]> = {}
  fakeService({
    'GET /account-issues/summary': () =>
      new Promise<Response>((resolve) => {
        const tenant = useIdentityStore().identity.tenantId ?? ''
        ;(waiting[tenant] ??= []).push((total) => resolve(json({ total })))
      }),
  })
  return { answer: (tenant: string, total: number) => waiting[tenant].shift()!(total), waiting }
}

async function mountSidebar(identity: Identity) {
  const store = useIdentityStore()
  store.apply(identity)
  const router = createRouter({ history: createMemoryHistory(), routes: fixedRoutes(registry, Layout) })
  const services = provideRouteServices(createRouteServices({ router, registry, identity: () => store.identity }))
  services.buildMenus(identity)
  await router.push('/tasks')
  return mount(LayoutSidebar, { global: { plugins: [router] } })
}

const syncEntry = (wrapper: ReturnType<typeof mount>) => wrapper.find('button[aria-label^="同步待处理"]')

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
})
afterEach(() => vi.useRealTimers())

/** Tenant t1 shows five, and 60 seconds later its next read is on its way. */
async function secondReadOfFive() {
  const counts = syncCounts()
  const wrapper = await mountSidebar(organiser('t1'))
  counts.answer('t1', 5)
  await flushPromises()
  expect(syncEntry(wrapper).attributes('aria-label')).toBe('同步待处理，5 项')
  await vi.advanceTimersByTimeAsync(60_000)
  expect(counts.waiting.t1).toHaveLength(1)
  return { counts, wrapper }
}

describe('the sync count', () => {
  it('is read every 60 seconds and shown beside the task entry', async () => {
    const { counts, wrapper } = await secondReadOfFive()
    counts.answer('t1', 0)
    await flushPromises()
    expect(syncEntry(wrapper).exists()).toBe(false)
  })

  it('after a tenant switch shows nothing of the old tenant, not even an answer that arrives late', async () => {
    const { counts, wrapper } = await secondReadOfFive()
    // the user enters tenant t2 while t1's read is on its way
    useIdentityStore().apply(organiser('t2'))
    await flushPromises()
    expect(syncEntry(wrapper).exists()).toBe(false)

    counts.answer('t1', 7)
    await flushPromises()
    expect(syncEntry(wrapper).exists()).toBe(false)
    counts.answer('t2', 2)
    await flushPromises()
    expect(syncEntry(wrapper).attributes('aria-label')).toBe('同步待处理，2 项')
  })

  it('is not read for a user who does not organise accounts', async () => {
    const counts = syncCounts()
    const wrapper = await mountSidebar({ ...organiser('t1'), permissions: ['dashboard.view', 'account.view'] })
    await vi.advanceTimersByTimeAsync(120_000)
    expect(counts.waiting.t1 ?? []).toHaveLength(0)
    expect(syncEntry(wrapper).exists()).toBe(false)
  })
})
