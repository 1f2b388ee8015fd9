// Failures on demand: a login the machine cannot complete, a machine that goes offline and comes back, a platform
// that answers too slowly (the inspection cannot tell, the login stays) and one that refuses every session (the
// inspection marks the store expired).
import { ServiceProcess, check, fail } from '../../service/tests/process/service_process.mjs'
import { SimulatorProcess, waitFor } from './simulator_process.mjs'

const [serviceBinary, simulatorBinary] = process.argv.slice(2)
if (!serviceBinary || !simulatorBinary) fail('usage: failures.test.mjs SERVICE SIMULATOR')

const service = new ServiceProcess(serviceBinary, {
  args: ['--agent-online-seconds', '3', '--session-check-seconds', '2'],
})
let simulator
try {
  await service.start()
  await service.admin('create-tenant', '甲公司', 'jia_admin', 'Tenant-pass-1')
  simulator = new SimulatorProcess(simulatorBinary, [
    '--service',
    service.url,
    '--machine',
    'jia_admin:Tenant-pass-1:甲前台',
    '--login-takes-ms',
    '100',
  ])
  await simulator.start()
  for (const code of ['pangxie', 'panzhi'])
    await service.admin('set-platform', code, '--endpoint', `${simulator.url}/${code}`)
  await service.signIn('a', 'jia_admin', 'Tenant-pass-1')
  const status = async () => (await service.request('GET', '/agents/current', { as: 'a' })).json
  const storeOf = async (id) =>
    (await service.request('GET', '/channel-accounts', { as: 'a' })).json.items.find((s) => s.id === id)
  await waitFor(async () => (await status())?.agent?.online, 'the machine is online')

  // The machine fails the first login: the store is back to 未登录, and nothing is retried behind the user's back.
  await simulator.control('POST', '/machines/甲前台/fail-logins', { count: 1 })
  const first = (
    await service.request('POST', '/channel-accounts', {
      as: 'a',
      body: { channelCode: 'pangxie', storeName: '失败店' },
    })
  ).json
  await waitFor(
    async () => (await simulator.machine('甲前台')).loginsFailed === 1,
    'the machine reported the failed login',
  )
  await waitFor(
    async () => (await storeOf(first.id)).connectionStatus === 'unverified',
    'the store is not logged in after the failure',
  )
  check((await simulator.machine('甲前台')).loginsDone === 0, 'the failed login was not counted as done')

  // Offline on demand: the status follows after the window, and back online the machine registers again.
  await simulator.control('POST', '/machines/甲前台/offline')
  await waitFor(async () => (await status()).agent.online === false, 'the machine turns offline', 10000, 200)
  const queued = (
    await service.request('POST', '/channel-accounts', {
      as: 'a',
      body: { channelCode: 'panzhi', storeName: '排队店' },
    })
  ).json
  const waitingStatus = await status()
  check(
    waitingStatus.required === true,
    `a store login waiting for the offline machine shows as required (${JSON.stringify(waitingStatus)}, ${JSON.stringify(await storeOf(queued.id))})`,
  )
  await simulator.control('POST', '/machines/甲前台/online')
  await waitFor(
    async () => (await storeOf(queued.id)).connectionStatus === 'verified',
    'back online, the machine logs the waiting store in',
  )
  check((await status()).agent.online === true && (await status()).required === false, 'online again and nothing waits')

  // A platform too slow to answer: the inspection cannot tell and leaves the login alone.
  await simulator.control('POST', '/platforms/panzhi', { delayMs: 7000 })
  const before = (await simulator.control('GET', '/state')).platforms.panzhi.checks
  await waitFor(
    async () => (await simulator.control('GET', '/state')).platforms.panzhi.checks > before,
    'the inspection asked the slow platform',
    15000,
    200,
  )
  await new Promise((r) => setTimeout(r, 6000))
  check((await storeOf(queued.id)).connectionStatus === 'verified', 'a check without an answer keeps the login')

  // A platform that refuses every session: the inspection marks the store expired.
  await simulator.control('POST', '/platforms/panzhi', { delayMs: 0, mode: 'refuse' })
  await waitFor(
    async () => (await storeOf(queued.id)).connectionStatus === 'expired',
    'the refused session is marked expired',
    20000,
    200,
  )
  const todos = (await service.request('GET', '/workbench/todos', { as: 'a' })).json.todos
  check(
    todos.find((t) => t.key === 'storeExpired')?.count === 1,
    'the store refused by the platform counts among the to-dos',
  )
} catch (e) {
  fail(`${e.stack ?? e}\nservice:\n${service.output}\nsimulator:\n${simulator?.output ?? ''}`)
} finally {
  await simulator?.stop()
  await service.stop()
  service.remove()
}
