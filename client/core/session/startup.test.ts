import { describe, expect, it, vi } from 'vitest'
import type { Identity } from './identity'
import { createStartupController, type StartupOperations } from './startup'

const person = (username: string): Identity => ({ username, isAdmin: false, roles: [] })

/** A controllable service: each read waits until the test settles it. */
function setup() {
  const reads: { resolve: (identity: Identity) => void; reject: (error: unknown) => void }[] = []
  let built = false
  const ops = {
    readIdentity: vi.fn(
      () =>
        new Promise<Identity>((resolve, reject) => {
          reads.push({ resolve, reject })
        }),
    ),
    applyIdentity: vi.fn(),
    buildMenus: vi.fn((_identity: Identity, mark: (n: number) => void) => {
      built = true
      mark(3)
      mark(4)
    }),
    resetMenus: vi.fn(() => {
      built = false
    }),
    menusBuilt: () => built,
  } satisfies StartupOperations
  return { ops, reads, controller: createStartupController(ops) }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('start-up', () => {
  it('goes through the phases and progress steps, then answers from what it holds', async () => {
    const { ops, reads, controller } = setup()
    expect(controller.state).toMatchObject({ phase: 'idle', progress: 0 })
    const first = controller.initialize()
    expect(controller.state).toMatchObject({ phase: 'loading', progress: 0, menuLoading: true })
    reads[0].resolve(person('a'))
    expect(await first).toEqual(person('a'))
    expect(controller.state).toMatchObject({ phase: 'ready', progress: 4, menuLoading: false, identity: person('a') })
    expect(await controller.initialize()).toEqual(person('a'))
    expect(ops.readIdentity).toHaveBeenCalledTimes(1)
  })

  it('without menus stops at identity-ready; a later menu start-up reuses the identity', async () => {
    const { ops, reads, controller } = setup()
    const first = controller.initialize({ loadMenus: false })
    reads[0].resolve(person('a'))
    await first
    expect(controller.state).toMatchObject({ phase: 'identity-ready', progress: 2 })
    expect(ops.buildMenus).not.toHaveBeenCalled()
    await controller.initialize()
    expect(controller.state.phase).toBe('ready')
    expect(ops.readIdentity).toHaveBeenCalledTimes(1)
  })

  it('a menu start-up asked while a menu-less one runs chains after it and reuses its identity', async () => {
    const { ops, reads, controller } = setup()
    const identityOnly = controller.initialize({ loadMenus: false })
    const withMenus = controller.initialize()
    const again = controller.initialize()
    const identityAgain = controller.initialize({ loadMenus: false })
    reads[0].resolve(person('a'))
    expect(await identityOnly).toEqual(person('a'))
    expect(await withMenus).toEqual(person('a'))
    expect(await again).toEqual(person('a'))
    expect(await identityAgain).toEqual(person('a'))
    expect(ops.readIdentity).toHaveBeenCalledTimes(1)
    expect(ops.buildMenus).toHaveBeenCalledTimes(1)
    expect(controller.state.phase).toBe('ready')
  })

  it('force during a running start-up starts again; both callers get the newer identity', async () => {
    const { ops, reads, controller } = setup()
    const old = controller.initialize()
    const forced = controller.initialize({ force: true })
    expect(ops.resetMenus).toHaveBeenCalledTimes(1)
    reads[1].resolve(person('new'))
    reads[0].resolve(person('old'))
    expect(await old).toEqual(person('new'))
    expect(await forced).toEqual(person('new'))
    expect(ops.applyIdentity).toHaveBeenCalledTimes(1)
    expect(ops.applyIdentity).toHaveBeenCalledWith(person('new'))
    expect(controller.state.identity).toEqual(person('new'))
  })

  it('an overtaken start-up whose read fails hands back the newer result', async () => {
    const { reads, controller } = setup()
    const old = controller.initialize()
    const forced = controller.initialize({ force: true })
    reads[0].reject(new Error('old failure'))
    await flush()
    reads[1].resolve(person('new'))
    expect(await old).toEqual(person('new'))
    expect(await forced).toEqual(person('new'))
    expect(controller.state.phase).toBe('ready')
    expect(controller.state.error).toBeNull()
  })

  it('reset drops late results', async () => {
    const { ops, reads, controller } = setup()
    const late = controller.initialize()
    const chained = controller.initialize({ loadMenus: false })
    controller.reset()
    reads[0].resolve(person('late'))
    await late
    await chained
    expect(ops.applyIdentity).not.toHaveBeenCalled()
    expect(controller.state).toMatchObject({ phase: 'idle', identity: null, progress: 0 })
  })

  it('reset while a menu-less start-up runs also stops the menu start-up chained to it', async () => {
    const { ops, reads, controller } = setup()
    controller.initialize({ loadMenus: false })
    const chained = controller.initialize()
    controller.reset()
    reads[0].resolve(person('late'))
    await chained
    expect(ops.buildMenus).not.toHaveBeenCalled()
    expect(controller.state.phase).toBe('idle')
  })

  it('a failure sets phase error with the error; the next start-up reads again', async () => {
    const { ops, reads, controller } = setup()
    const failing = controller.initialize()
    const problem = new Error('down')
    reads[0].reject(problem)
    await expect(failing).rejects.toBe(problem)
    expect(controller.state).toMatchObject({ phase: 'error', error: problem, menuLoading: false })
    const retry = controller.initialize()
    expect(controller.state).toMatchObject({ phase: 'loading', error: null })
    reads[1].resolve(person('a'))
    await retry
    expect(ops.readIdentity).toHaveBeenCalledTimes(2)
  })

  it('menus reset under a ready identity are rebuilt from the held identity', async () => {
    const { ops, reads, controller } = setup()
    const first = controller.initialize()
    reads[0].resolve(person('a'))
    await first
    ops.resetMenus()
    await controller.initialize()
    expect(ops.readIdentity).toHaveBeenCalledTimes(1)
    expect(ops.buildMenus).toHaveBeenCalledTimes(2)
  })

  it('uses a given identity instead of asking the service', async () => {
    const { ops, controller } = setup()
    expect(await controller.initialize({ identity: person('given') })).toEqual(person('given'))
    expect(ops.readIdentity).not.toHaveBeenCalled()
  })

  it('markProgress only raises', () => {
    const { controller } = setup()
    controller.markProgress(3)
    controller.markProgress(1)
    expect(controller.state.progress).toBe(3)
  })
})
