// The page area with a real router and real route services: which pages are kept alive, and what happens to them
// when the menus are rebuilt or reset.
import { describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h, onMounted, ref } from 'vue'
import { createMemoryHistory, createRouter, RouterView, useRoute } from 'vue-router'
import { createRouteServices, fixedRoutes, provideRouteServices, type PageRegistry } from '@/core/router'
import type { Identity } from '@/core/session/identity'
import PageArea from './PageArea.vue'

const builds: Record<string, number> = {}

/** A page that counts how often it was built and shows the route it sees. */
function page(name: string) {
  return defineComponent({
    name,
    setup() {
      const route = useRoute()
      const draft = ref('')
      onMounted(() => (builds[name] = (builds[name] ?? 0) + 1))
      return () =>
        h('section', { 'data-page': name }, [
          h('input', {
            value: draft.value,
            onInput: (event: Event) => (draft.value = (event.target as HTMLInputElement).value),
          }),
          h('output', route.fullPath),
        ])
    },
  })
}

const Layout = defineComponent({ name: 'TestLayout', setup: () => () => h(PageArea) })

const registry: PageRegistry = {
  layout: Layout,
  workbench: page('workbench'),
  accounts: page('accounts'),
  tasks: page('tasks'),
  'user-profile': page('profile'),
}

const tenant = (permissions: string[]): Identity => ({
  username: 'alice',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  tenantId: 't1',
  permissions,
})

async function setup() {
  for (const key of Object.keys(builds)) delete builds[key]
  setActivePinia(createPinia())
  const router = createRouter({ history: createMemoryHistory(), routes: fixedRoutes(registry, Layout) })
  const identity = tenant(['dashboard.view', 'account.view'])
  const services = provideRouteServices(createRouteServices({ router, registry, identity: () => identity }))
  services.buildMenus(identity)
  await router.push('/accounts?game=1')
  const wrapper = mount(defineComponent({ setup: () => () => h(RouterView) }), {
    global: { plugins: [router] },
    attachTo: document.body,
  })
  await flushPromises()
  const shown = () =>
    wrapper
      .findAll('[data-page]')
      .filter((section) => (section.element as HTMLElement).closest('[style*="display: none"]') === null)
  return {
    router,
    services,
    wrapper,
    shown: () => shown().map((section) => section.attributes('data-page')),
    alive: () => wrapper.findAll('[data-page]').map((section) => section.attributes('data-page')),
    seen: (name: string) => wrapper.find(`[data-page="${name}"] output`).text(),
    draft: (name: string) => (wrapper.find(`[data-page="${name}"] input`).element as HTMLInputElement).value,
    type: (name: string, text: string) => wrapper.find(`[data-page="${name}"] input`).setValue(text),
  }
}

describe('page area', () => {
  it('keeps menu pages alive with their own route and rebuilds hub pages on each visit', async () => {
    const area = await setup()
    await area.type('accounts', '王者')
    await area.router.push('/tasks')
    await area.router.push('/workbench')
    await area.router.push('/settings/profile')
    await flushPromises()
    expect(area.alive()).toEqual(['workbench', 'accounts', 'tasks', 'profile'])
    expect(area.shown()).toEqual(['profile'])
    // a hidden page still sees the address it was left at
    expect(area.seen('accounts')).toBe('/accounts?game=1')

    await area.router.push('/accounts?game=2')
    await flushPromises()
    expect(area.shown()).toEqual(['accounts'])
    expect(area.draft('accounts')).toBe('王者')
    expect(area.seen('accounts')).toBe('/accounts?game=2')
    await area.router.push('/settings/profile')
    await flushPromises()
    expect(builds).toEqual({ accounts: 1, tasks: 1, workbench: 1, profile: 2 })
  })

  it('rebuilds kept pages when they are next shown after a menu rebuild, and drops pages that left the menus', async () => {
    const area = await setup()
    await area.router.push('/tasks')
    await area.type('tasks', '待处理')
    await area.router.push('/workbench')
    await flushPromises()

    area.services.buildMenus(tenant(['dashboard.view', 'account.view']))
    await flushPromises()
    // hidden pages are not rebuilt while hidden
    expect(area.alive()).toEqual(['workbench', 'accounts', 'tasks'])
    expect(builds.tasks).toBe(1)
    await area.router.push('/tasks')
    await flushPromises()
    expect(builds.tasks).toBe(2)
    expect(area.draft('tasks')).toBe('')

    await area.router.push('/workbench')
    area.services.buildMenus(tenant(['dashboard.view']))
    await flushPromises()
    expect(area.alive()).toEqual(['workbench'])
  })

  it('empties the list and rebuilds the workbench when the menus are reset', async () => {
    const area = await setup()
    await area.router.push('/workbench')
    await area.type('workbench', '草稿')
    await area.router.push('/tasks')
    await flushPromises()
    area.services.resetMenus()
    area.services.buildMenus(tenant(['dashboard.view', 'account.view']))
    await area.router.push('/workbench')
    await flushPromises()
    expect(area.alive()).toEqual(['workbench'])
    expect(area.draft('workbench')).toBe('')
    expect(builds.workbench).toBe(2)
  })
})
