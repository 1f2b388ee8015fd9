// The PostgreSQL server restarts under a running service: while it is away every request is answered 503 with a
// Chinese message (never a 500, never a dropped connection), and once it is back the same session works again,
// reads and writes alike, without restarting the service.
import { PostgresCluster } from './postgres_cluster.mjs'
import { ServiceProcess, check } from './service_process.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const cluster = await PostgresCluster.create()
const service = new ServiceProcess(process.argv[2], { database: cluster.connection })
try {
  await service.start()
  const servingProcess = service.child
  const { username, password } = service.initial
  const signIn = async (as, pass) =>
    service.request('POST', '/auth/login', { as, jwe: await service.encrypt({ username, password: pass, rememberAccount: false, client: 'web' }) })
  check((await signIn('admin', password)).status === 204, 'signed in over PostgreSQL')

  // Steady traffic from a signed-in page, each answer tagged with the phase its request started in.
  let phase = 'before'
  let running = true
  const answers = []
  const traffic = (async () => {
    while (running) {
      const at = phase
      const r = await service.request('GET', '/auth/me', { as: 'admin' }).catch((e) => ({ status: 0, text: String(e), json: null }))
      answers.push({ at, ...r })
      await sleep(10)
    }
  })()
  const waitFor = async (what, ok, ms = 20000) => {
    const deadline = Date.now() + ms
    while (Date.now() < deadline && !ok()) await sleep(20)
    check(ok(), what)
  }
  await waitFor('the page is answered before the restart', () => answers.some((a) => a.at === 'before' && a.status === 200))

  cluster.stop('fast')
  phase = 'away'
  await waitFor('requests go on being answered while the database is away', () => answers.filter((a) => a.at === 'away').length >= 20)
  const away = answers.filter((a) => a.at === 'away')
  const wrong = away.filter((a) => a.status !== 503 || a.json?.code !== 'SERVICE_UNAVAILABLE' || !/[\u3400-\u9fff]/.test(a.json?.message ?? ''))
  check(wrong.length === 0, `every request while the database is away is a Chinese 503 (${away.length} answered; wrong: ${wrong.slice(0, 3).map((a) => a.status + ' ' + a.text).join(' | ')})`)
  const guess = await signIn('guesser', 'not-the-password')
  check(guess.status === 503, `a sign-in while the database is away is a 503 too, not a wrong-password answer (got ${guess.status})`)

  cluster.start()
  phase = 'back'
  await waitFor('the page is answered again once the database is back', () => answers.some((a) => a.at === 'back' && a.status === 200))
  const firstBack = answers.findIndex((a) => a.at === 'back' && a.status === 200)
  await waitFor('more answers after the return', () => answers.length >= firstBack + 20)
  const after = answers.slice(firstBack)
  check(after.every((a) => a.status === 200), `every request after the first success is answered 200 (${after.map((a) => a.status).join(',')})`)
  running = false
  await traffic
  check(answers.every((a) => a.status === 200 || a.status === 503), 'no request in any phase failed otherwise (500 or a dropped connection)')

  // Writes work on the reopened connections: a failed and a good sign-in, and sign-out.
  check((await signIn('guesser', 'still-wrong')).status === 401, 'a wrong password is refused normally after the return')
  check((await signIn('second', password)).status === 204, 'a new sign-in after the return succeeds')
  check((await service.request('POST', '/auth/logout', { as: 'second' })).status === 204, 'signing out after the return succeeds')
  check((await service.request('GET', '/auth/me', { as: 'second' })).status === 401, 'the signed-out session is refused')
  check(service.child === servingProcess && servingProcess.exitCode === null, 'the same service process answered throughout')
} finally {
  await service.stop()
  service.remove()
  cluster.destroy()
}
