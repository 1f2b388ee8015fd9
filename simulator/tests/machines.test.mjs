// A real service and real simulated login machines: a machine registers and the header status turns online, a
// store login handed to the machine goes connecting → verified, "显示登录机窗口" reaches the machine at once, a
// session the platform expires is found by the inspection, nothing of tenant A reaches tenant B's machine, and a
// killed machine turns offline after the online window.
import { ServiceProcess, check, fail } from '../../service/tests/process/service_process.mjs'
import { SimulatorProcess, waitFor } from './simulator_process.mjs'

const [serviceBinary, simulatorBinary] = process.argv.slice(2)
if (!serviceBinary || !simulatorBinary) fail('usage: machines.test.mjs SERVICE SIMULATOR')

const service = new ServiceProcess(serviceBinary, {
  args: ['--agent-online-seconds', '3', '--session-check-seconds', '2'],
})
let simulator
try {
  await service.start()
  const a = JSON.parse(await service.admin('create-tenant', '甲公司', 'jia_admin', 'Tenant-pass-1'))
  JSON.parse(await service.admin('create-tenant', '乙公司', 'yi_admin', 'Tenant-pass-1'))
  check(Boolean(a.tenantId), 'two tenants made')

  simulator = new SimulatorProcess(simulatorBinary, [
    '--service',
    service.url,
    '--machine',
    'jia_admin:Tenant-pass-1:甲前台',
    '--machine',
    'yi_admin:Tenant-pass-1:乙前台',
    '--login-takes-ms',
    '1500',
  ])
  await simulator.start()
  for (const code of ['pangxie', 'panzhi'])
    await service.admin('set-platform', code, '--endpoint', `${simulator.url}/${code}`)

  await service.signIn('a', 'jia_admin', 'Tenant-pass-1')
  await service.signIn('b', 'yi_admin', 'Tenant-pass-1')
  const status = async (as) => (await service.request('GET', '/agents/current', { as })).json
  const online = await waitFor(async () => {
    const s = await status('a')
    return s?.agent?.online && s
  }, 'tenant A sees its machine online')
  check(
    online.agent.deviceName === '甲前台' && online.agent.userName === '模拟使用人',
    'the header status names the machine',
  )

  // A new store is logged in by the machine: 登录中 while it works, then 登录态有效.
  const created = await service.request('POST', '/channel-accounts', {
    as: 'a',
    body: { channelCode: 'pangxie', storeName: '甲一店', loginAccount: 'jia-shop-1', password: 'Shop-pass-1' },
  })
  check(created.status === 201, `store created (${created.status})`)
  const storeOf = async () =>
    (await service.request('GET', '/channel-accounts', { as: 'a' })).json.items.find((s) => s.id === created.json.id)
  await waitFor(
    async () => (await storeOf()).connectionStatus === 'connecting',
    'the store goes connecting while the machine logs in',
  )
  const verified = await waitFor(
    async () => {
      const s = await storeOf()
      return s.connectionStatus === 'verified' && s
    },
    'the store goes verified: ' + JSON.stringify(await simulator.control('GET', '/state')) + simulator.output,
  )
  check(
    /^PX\d+$/.test(verified.externalUserId),
    `the platform identity is the platform's user id (${verified.externalUserId})`,
  )

  // "显示登录机窗口": the machine's held poll answers at once, not when it would have ended.
  const asked = Date.now()
  const show = await service.request('POST', '/agents/current/show', { as: 'a' })
  check(show.status === 204, `show window accepted (${show.status})`)
  await waitFor(
    async () => (await simulator.machine('甲前台')).windowsShown === 1,
    'the machine showed its window',
    5000,
    20,
  )
  const took = Date.now() - asked
  check(took < 3000, `the window request reached the machine in ${took} ms`)

  // Nothing of tenant A reached tenant B's machine.
  const b = await simulator.machine('乙前台')
  check(b.windowsShown === 0 && b.loginsStarted === 0, "tenant B's machine received none of tenant A's work")
  check((await status('b')).agent.deviceName === '乙前台', "tenant B's status shows its own machine")

  // The platform stops accepting the session: the inspection marks the store expired and counts it as a to-do.
  const expired = await simulator.control('POST', '/platforms/pangxie/expire', { who: verified.externalUserId })
  check(expired.expired === 1, 'the simulated platform expired the session')
  await waitFor(
    async () => (await storeOf()).connectionStatus === 'expired',
    'the inspection marks the store expired',
    10000,
  )
  const todos = (await service.request('GET', '/workbench/todos', { as: 'a' })).json.todos
  check(todos.find((t) => t.key === 'storeExpired')?.count === 1, 'the expired store shows among the to-dos')

  // Killed, the machine counts as offline once the online window has passed.
  const killed = Date.now()
  await simulator.stop('SIGKILL')
  const offline = await waitFor(
    async () => {
      const s = await status('a')
      return s.agent && !s.agent.online && s
    },
    'the killed machine turns offline',
    10000,
    200,
  )
  check(Date.now() - killed >= 1500, 'not before the window has passed')
  check(offline.agent.deviceName === '甲前台' && offline.required === false, 'the offline machine is still named')
} catch (e) {
  fail(`${e.stack ?? e}\nservice:\n${service.output}\nsimulator:\n${simulator?.output ?? ''}`)
} finally {
  await simulator?.stop()
  await service.stop()
  service.remove()
}
