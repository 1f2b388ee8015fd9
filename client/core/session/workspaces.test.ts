import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { useConfirmations } from '../dialogs/confirm'
import { usePendingOperations } from '../dialogs/pending'
import { failure, json } from '../testing/fakeService'
import { testWorkbench, type TestWorkbench } from '../testing/workbench'
import type { Identity } from './identity'
import { useIdentityStore } from './identityStore'
import { provideWorkspaceNavigation, useWorkspaceSwitch } from './workspaces'

const clerk: Identity = {
  username: 'clerk',
  isAdmin: false,
  roles: [],
  workspace: 'tenant',
  tenantId: 't1',
  tenantName: '星辰',
  canSwitchWorkspace: true,
  permissions: ['account.view'],
}
const entries = {
  items: [
    { workspace: 'platform', roleName: '运营' },
    { workspace: 'tenant', tenantId: 't1', tenantName: '星辰', roleName: '员工' },
    { workspace: 'tenant', tenantId: 't2', tenantName: '月光', roleName: '管理员' },
  ],
}

let bench: TestWorkbench | undefined
afterEach(() => bench?.dispose())

async function signedIn() {
  const b = (bench = testWorkbench({ identity: clerk }))
  b.service.routes['GET /auth/workspaces'] = () => json(entries)
  await b.router.push('/accounts')
  provideWorkspaceNavigation({ router: b.router, homePath: () => b.services.homePath() })
  const switcher = useWorkspaceSwitch(b.pinia)
  await switcher.loadTargets()
  return { b, switcher, confirmations: useConfirmations(b.pinia) }
}

async function answer(confirmations: ReturnType<typeof useConfirmations>, yes: boolean) {
  await nextTick()
  const [asked] = confirmations.open
  asked.resolve(yes)
  return asked
}

describe('workspace switching', () => {
  it('offers the platform and the other tenants', async () => {
    const { switcher } = await signedIn()
    expect(switcher.platformEntry).toMatchObject({ workspace: 'platform' })
    expect(switcher.tenants.map((t) => t.tenantId)).toEqual(['t2'])
  })

  it('asks first, then enters the tenant, starts again and goes to its home path', async () => {
    const { b, switcher, confirmations } = await signedIn()
    const other: Identity = { ...clerk, tenantId: 't2', tenantName: '月光', permissions: ['dashboard.view'] }
    b.service.routes['POST /auth/tenant'] = ({ body }) => {
      expect(body).toEqual({ tenantId: 't2' })
      b.signIn(other)
      return new Response(null, { status: 204 })
    }
    const switching = switcher.switchTo(switcher.tenants[0])
    const asked = await answer(confirmations, true)
    expect(asked).toMatchObject({
      title: '进入租户工作台？',
      description: '切换将关闭当前页面，未保存的修改将丢失',
      confirmText: '进入租户',
      cancelText: '取消',
    })
    expect(await switching).toBe(true)
    expect(b.router.currentRoute.value.path).toBe('/workbench')
    expect(useIdentityStore(b.pinia).identity.tenantId).toBe('t2')
  })

  it('returning to the platform asks "返回平台后台？" and sends an empty tenant id', async () => {
    const { b, switcher, confirmations } = await signedIn()
    let sent: unknown
    b.service.routes['POST /auth/tenant'] = ({ body }) => {
      sent = body
      return new Response(null, { status: 204 })
    }
    const switching = switcher.switchTo(switcher.platformEntry!)
    expect(await answer(confirmations, false)).toMatchObject({ title: '返回平台后台？', confirmText: '返回平台' })
    expect(await switching).toBe(false)
    expect(sent).toBeUndefined()
  })

  it('is blocked while a dialog submission runs', async () => {
    const { b, switcher, confirmations } = await signedIn()
    const end = usePendingOperations(b.pinia).begin()
    expect(await switcher.switchTo(switcher.tenants[0])).toBe(false)
    expect(confirmations.open).toEqual([])
    end()
    const again = switcher.switchTo(switcher.tenants[0])
    await answer(confirmations, false)
    await again
  })

  it('a failed switch signs out locally and shows the sign-in page with unavailable', async () => {
    const { b, switcher, confirmations } = await signedIn()
    b.service.routes['POST /auth/tenant'] = () => failure(409, 'TENANT_DISABLED', '该租户已停用')
    const switching = switcher.switchTo(switcher.tenants[0])
    await answer(confirmations, true)
    expect(await switching).toBe(false)
    expect(b.router.currentRoute.value.fullPath).toBe('/login?unavailable=1')
    expect(useIdentityStore(b.pinia).identity.username).toBe('')
  })

  it('drops a target list overtaken by a newer load', async () => {
    const { b, switcher } = await signedIn()
    let releaseOld: (r: Response) => void = () => undefined
    b.service.routes['GET /auth/workspaces'] = () => new Promise<Response>((resolve) => (releaseOld = resolve))
    const old = switcher.loadTargets()
    b.service.routes['GET /auth/workspaces'] = () => json({ items: [{ workspace: 'tenant', tenantId: 't9' }] })
    await switcher.loadTargets()
    releaseOld(json(entries))
    await old
    expect(switcher.tenants.map((t) => t.tenantId)).toEqual(['t9'])
  })

  it('a failed target load is marked so the menu can offer a retry', async () => {
    const { b, switcher } = await signedIn()
    b.service.routes['GET /auth/workspaces'] = () => failure(500, 'X', '服务异常')
    await switcher.loadTargets()
    expect(switcher.failed).toBe(true)
    expect(switcher.loading).toBe(false)
  })
})

describe('signing out', () => {
  it('logs out, resets the session and replaces the route with /login', async () => {
    const { b, switcher } = await signedIn()
    b.service.routes['POST /auth/logout'] = () => new Response(null, { status: 204 })
    expect(await switcher.signOut()).toBe(true)
    expect(b.router.currentRoute.value.fullPath).toBe('/login')
    expect(useIdentityStore(b.pinia).identity.username).toBe('')
    expect(b.startup.state.phase).toBe('idle')
  })

  it('a failure keeps the user signed in', async () => {
    const { b, switcher } = await signedIn()
    b.service.routes['POST /auth/logout'] = () => failure(500, 'X', '服务异常')
    expect(await switcher.signOut()).toBe(false)
    expect(b.router.currentRoute.value.path).toBe('/accounts')
    expect(useIdentityStore(b.pinia).identity.username).toBe('clerk')
  })
})
