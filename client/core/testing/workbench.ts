// A whole client foundation in memory for tests: every page key has a page, the service is a fake.
import { defineComponent, h } from 'vue'
import { createMemoryHistory, RouterView } from 'vue-router'
import { createWorkbench, type Workbench } from '../app'
import { PAGE_POLICIES, SETTINGS_HUBS, type PageKey } from '../router/menus'
import type { PageRegistry, RegistryKey } from '../router/registry'
import type { Identity } from '../session/identity'
import { fakeService, json, type FakeService } from './fakeService'

export const page = (name: string) => defineComponent({ name, render: () => h('div', { 'data-page': name }, name) })

export function fullRegistry(without: readonly RegistryKey[] = []): PageRegistry {
  const registry: PageRegistry = {}
  for (const key of Object.keys(PAGE_POLICIES) as PageKey[]) registry[key] = page(PAGE_POLICIES[key].component)
  for (const hub of SETTINGS_HUBS) for (const tab of hub.tabs) registry[tab.page] ??= page(tab.component)
  for (const key of [
    'login',
    'register',
    'select-workspace',
    'change-initial-credentials',
    'no-access',
    'phone-upload',
    'account-entry',
  ] as const) {
    registry[key] = page(key)
  }
  registry.layout = defineComponent({ name: 'Layout', render: () => h('main', [h(RouterView)]) })
  for (const key of without) delete registry[key]
  return registry
}

export interface TestWorkbench extends Workbench {
  service: FakeService
  /** Replaces what GET /auth/me answers. */
  signIn(identity: Identity | null): void
}

export function testWorkbench(options: { identity?: Identity | null; registry?: PageRegistry } = {}): TestWorkbench {
  let identity = options.identity ?? null
  const service = fakeService({
    'GET /auth/me': () => (identity ? json(identity) : json({ code: 'UNAUTHENTICATED', message: '请先登录' }, 401)),
    'GET /auth/workspaces': () =>
      identity ? json({ items: [] }) : json({ code: 'UNAUTHENTICATED', message: '请先登录' }, 401),
    'GET /public/platform-profile': () => json({ name: '' }),
  })
  const workbench = createWorkbench(defineComponent({ render: () => h(RouterView) }), {
    history: createMemoryHistory(),
    registry: options.registry ?? fullRegistry(),
  })
  return {
    ...workbench,
    service,
    signIn: (next) => {
      identity = next
    },
  }
}
