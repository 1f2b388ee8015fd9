// Two service processes on one PostgreSQL database, a login machine on each: every store login queued is leased
// to exactly one machine once, and the store login inspection runs once per interval although both processes run
// the scheduler.
import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { ServiceProcess, check, fail } from '../../service/tests/process/service_process.mjs'
import { SimulatorProcess, waitFor } from './simulator_process.mjs'

const [serviceBinary, simulatorBinary] = process.argv.slice(2)
const base = process.env.WORKBENCH_TEST_POSTGRES
if (!base) {
  if (process.env.WORKBENCH_REQUIRE_POSTGRES === '1') fail('WORKBENCH_TEST_POSTGRES is not set')
  console.log('skip - WORKBENCH_TEST_POSTGRES is not set')
  process.exit(0)
}
const database = 'wb_sim_' + Math.random().toString(16).slice(2, 10)
const psql = (dbname, sql) =>
  execFileSync('psql', [`${base} dbname=${dbname}`, '-At', '-c', sql], { encoding: 'utf8' }).trim()
psql('postgres', `CREATE DATABASE ${database}`)
const url = `${base} dbname=${database}`
const query = (sql) => psql(database, sql)

const intervalSeconds = 2
const args = ['--session-check-seconds', String(intervalSeconds)]
const first = new ServiceProcess(serviceBinary, { database: url, args })
// The second process shares the first one's data folder, so both seal with the same secret key.
const second = new ServiceProcess(serviceBinary, { database: url, args, dataDir: first.dataDir })
let simulator
try {
  await first.start()
  await second.start()
  const tenant = JSON.parse(await first.admin('create-tenant', '甲公司', 'jia_admin', 'Tenant-pass-1'))
  check(Boolean(tenant.tenantId), 'a tenant made')

  const machines = `${first.dataDir}/machines.json`
  writeFileSync(
    machines,
    JSON.stringify([
      { username: 'jia_admin', password: 'Tenant-pass-1', device: '一号机', service: first.url },
      { username: 'jia_admin', password: 'Tenant-pass-1', device: '二号机', service: second.url },
    ]),
  )
  simulator = new SimulatorProcess(simulatorBinary, ['--machines', machines, '--login-takes-ms', '50'])
  await simulator.start()
  for (const code of ['pangxie', 'panzhi'])
    await first.admin('set-platform', code, '--endpoint', `${simulator.url}/${code}`)
  await waitFor(async () => {
    const s = await simulator.control('GET', '/state')
    return s.machines.every((m) => m.registered)
  }, 'both machines registered')

  // Stores opened through one process; the machine on the other process sees the work at its next look.
  await first.signIn('a', 'jia_admin', 'Tenant-pass-1')
  const stores = 24
  for (let i = 0; i < stores; i++) {
    const r = await first.request('POST', '/channel-accounts', {
      as: 'a',
      body: { channelCode: i % 2 ? 'panzhi' : 'pangxie', storeName: `店${i}` },
    })
    if (r.status !== 201) fail(`store ${i}: ${r.status} ${r.text}`)
  }
  await waitFor(
    async () => {
      const items = (await first.request('GET', '/channel-accounts', { as: 'a' })).json?.items
      return items && items.length === stores && items.every((s) => s.connectionStatus === 'verified')
    },
    'every store logged in',
    30000,
    200,
  )
  const state = await simulator.control('GET', '/state')
  const started = state.machines.map((m) => m.loginsStarted)
  check(started[0] + started[1] === stores, `each login went to one machine once (${started.join(' + ')} = ${stores})`)
  check(
    query("SELECT COUNT(*) FROM agent_work WHERE kind = 'login-store' AND (attempts <> 1 OR status <> 'done')") === '0',
    'every item was leased once and finished',
  )

  // The inspection: both processes run the scheduler, the job runs once per interval.
  const runs = () =>
    Number(query("SELECT COALESCE(MAX(runs), 0) FROM scheduled_jobs WHERE name = 'store-session-check'"))
  await waitFor(async () => runs() > 0, 'the inspection ran', 10000)
  const before = runs()
  const t0 = Date.now()
  await new Promise((r) => setTimeout(r, 10000))
  const elapsed = (Date.now() - t0) / 1000
  const ran = runs() - before
  check(
    ran >= Math.floor(elapsed / (intervalSeconds + 1)) && ran <= Math.ceil(elapsed / intervalSeconds),
    `${ran} inspection rounds in ${elapsed.toFixed(1)} s at one per ${intervalSeconds} s`,
  )
  const perStore = query(
    "SELECT MAX(n) FROM (SELECT COUNT(*) AS n FROM store_session_events WHERE event = '巡检有效' GROUP BY store_id) c",
  )
  check(Number(perStore) <= runs(), `no store was checked more often than the rounds ran (${perStore} ≤ ${runs()})`)
} catch (e) {
  fail(`${e.stack ?? e}\nfirst:\n${first.output}\nsecond:\n${second.output}\nsimulator:\n${simulator?.output ?? ''}`)
} finally {
  await simulator?.stop()
  await second.stop()
  await first.stop()
  first.remove()
  try {
    psql('postgres', `DROP DATABASE IF EXISTS ${database} WITH (FORCE)`)
  } catch {
    // left for the next clean-up
  }
}
