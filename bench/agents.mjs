// The driver of bench/agents: sets up the tenants, starts the simulator's machines, waits until every store is
// logged in, then measures. Usage: node bench/agents.mjs SERVICE SIMULATOR MACHINES STORES IDLE THREADS [DATABASE]
import { execFile, spawn } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

const [serviceBinary, simulatorBinary, machinesArg, storesArg, idleArg, threadsArg, database] = process.argv.slice(2)
const machineCount = Number(machinesArg)
const storesPerMachine = Number(storesArg)
const idleSeconds = Number(idleArg)
const work = mkdtempSync(join(tmpdir(), 'workbench-bench-agents-'))
const children = []
process.on('exit', () => {
  for (const c of children) if (c.exitCode === null) c.kill('SIGKILL')
  rmSync(work, { recursive: true, force: true })
})
const dbArgs = database ? ['--database', database] : []

function start(binary, args, ready) {
  return new Promise((done, fail) => {
    const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, LANG: 'C.UTF-8' } })
    children.push(child)
    let out = ''
    const seen = (d) => {
      out += d
      const m = ready.exec(out)
      if (m) done({ child, url: m[1], output: () => out })
    }
    child.stdout.setEncoding('utf8').on('data', seen)
    child.stderr.setEncoding('utf8').on('data', (d) => (out += d))
    child.once('exit', (code) => fail(new Error(`${binary} exited (${code}):\n${out}`)))
  })
}

const admin = (...args) =>
  new Promise((done, fail) =>
    execFile(serviceBinary, ['admin', '--data', join(work, 'data'), ...dbArgs, ...args], (error, stdout, stderr) =>
      error ? fail(new Error(stderr || error.message)) : done(stdout),
    ),
  )

// utime + stime of a process, in seconds.
const ticksPerSecond = 100
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const ms = (v) => (typeof v === 'number' ? `${v.toFixed(2)} ms` : '—')

const service = await start(
  serviceBinary,
  ['--listen', '127.0.0.1:0', '--data', join(work, 'data'), '--web', work, '--threads', threadsArg, ...dbArgs],
  /服务已启动：(http:\/\/\S+)/,
)
console.log(`== service ${service.url} (${database ? 'PostgreSQL' : 'SQLite'}, ${threadsArg} threads)`)

const t0 = Date.now()
const list = []
for (let i = 0; i < machineCount; i++)
  list.push({
    username: `bench_m${i}`,
    password: 'Bench-pass-1',
    device: `压测机${i}`,
    storesToCreate: storesPerMachine,
  })
for (let i = 0; i < list.length; i += 8)
  await Promise.all(
    list.slice(i, i + 8).map((m, k) => admin('create-tenant', `压测公司${i + k}`, m.username, m.password)),
  )
console.log(`== ${machineCount} tenants made in ${((Date.now() - t0) / 1000).toFixed(1)} s`)

const machinesFile = join(work, 'machines.json')
writeFileSync(machinesFile, JSON.stringify(list))
const simulator = await start(
  simulatorBinary,
  ['--service', service.url, '--machines', machinesFile, '--login-takes-ms', '20'],
  /模拟器已启动：(http:\/\/\S+)/,
)
for (const code of ['pangxie', 'panzhi']) await admin('set-platform', code, '--endpoint', `${simulator.url}/${code}`)
const control = async (method, path, body) =>
  (
    await fetch(simulator.url + '/_control' + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body && JSON.stringify(body),
    })
  ).json()

const expected = machineCount * storesPerMachine
const t1 = Date.now()
for (;;) {
  const state = await control('GET', '/state')
  const done = state.machines.reduce((n, m) => n + m.loginsDone, 0)
  if (done >= expected) break
  if (Date.now() - t1 > 600_000) {
    console.error(`only ${done} of ${expected} stores logged in after 10 minutes`)
    process.exit(1)
  }
  await sleep(500)
}
console.log(
  `== ${machineCount} machines registered, ${expected} stores logged in through them in ${((Date.now() - t1) / 1000).toFixed(1)} s`,
)

// Idle: every machine holds a work poll and heartbeats; the service rechecks held polls and runs the inspection.
await sleep(3000)
let before = cpuSeconds(service.child.pid)
await sleep(idleSeconds * 1000)
const idleCpu = cpuSeconds(service.child.pid) - before
console.log(
  `== idle for ${idleSeconds} s: service CPU ${((idleCpu / idleSeconds) * 100).toFixed(1)} % of one core ` +
    `(${((idleCpu / idleSeconds / machineCount) * 1000).toFixed(2)} ms of CPU per machine per second)`,
)

const rhythm = await control('GET', '/stats')
console.log(
  `   heartbeats in their own rhythm (${rhythm.heartbeat.count}): ` +
    `p50 ${ms(rhythm.heartbeat.p50)}  p99 ${ms(rhythm.heartbeat.p99)}  max ${ms(rhythm.heartbeat.max)}`,
)

// Heartbeats and immediate polls, from every machine at once as fast as each can.
before = cpuSeconds(service.child.pid)
const polls = await control('POST', '/measure/polls', { count: 20 })
const burstCpu = cpuSeconds(service.child.pid) - before
const calls = polls.heartbeat.count + polls.poll.count
console.log(
  `== ${calls} calls in ${polls.seconds.toFixed(1)} s (${(calls / polls.seconds).toFixed(0)}/s), ` +
    `service CPU ${((burstCpu / calls) * 1000).toFixed(3)} ms per call`,
)
console.log(
  `   heartbeat  p50 ${ms(polls.heartbeat.p50)}  p99 ${ms(polls.heartbeat.p99)}  max ${ms(polls.heartbeat.max)}`,
)
console.log(`   work poll  p50 ${ms(polls.poll.p50)}  p99 ${ms(polls.poll.p99)}  max ${ms(polls.poll.max)}`)

// A window request for one machine at a time, then for every machine at once; each measured from the request that
// queues it until the machine has it.
const single = await control('POST', '/measure/delivery', { timeoutMs: 30000, oneByOne: true, limit: 50 })
console.log(
  `== queued → delivered, one command at a time (${single.delivery.count}): ` +
    `p50 ${ms(single.delivery.p50)}  p99 ${ms(single.delivery.p99)}  max ${ms(single.delivery.max)}`,
)
const delivery = await control('POST', '/measure/delivery', { timeoutMs: 30000 })
console.log(
  `== queued → delivered, all ${delivery.machines} machines at once (${delivery.delivery.count}): ` +
    `p50 ${ms(delivery.delivery.p50)}  p99 ${ms(delivery.delivery.p99)}  max ${ms(delivery.delivery.max)}`,
)
process.exit(0)
