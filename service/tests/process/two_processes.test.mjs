// Two service processes on one PostgreSQL database, as behind a load balancer: a session made through one works
// through the other, a sign-out through one acts on the other's very next request however warm its caches are,
// an Idempotency-Key holds across both, and the request log keeps every line of both.
import { PostgresCluster } from './postgres_cluster.mjs'
import { ServiceProcess, check } from './service_process.mjs'

const cluster = await PostgresCluster.create()
const a = new ServiceProcess(process.argv[2], { database: cluster.connection })
const b = new ServiceProcess(process.argv[2], { database: cluster.connection, dataDir: a.dataDir })  // the same secret.key
// Both processes answer for the same browser: one cookie jar.
b.cookies = a.cookies
try {
  await a.start()
  await b.start()
  check(!/超级管理员初始账号/.test(b.output), 'the second process finds the first one\'s administrator')
  const signIn = async (via, as, username, password) =>
    via.request('POST', '/auth/login', { as, jwe: await via.encrypt({ username, password, rememberAccount: false, client: 'web' }) })

  // Replace the initial credentials through A (a body encrypted with the key B publishes: the same key).
  check((await signIn(a, 'admin', a.initial.username, a.initial.password)).status === 204, 'signed in through A')
  const changed = await a.request('POST', '/auth/change-initial-credentials', {
    as: 'admin',
    jwe: await b.encrypt({ username: 'operator', password: 'Operator-pass-1' }),
  })
  check(changed.status === 204, `credentials replaced through A with a body encrypted to B's key (got ${changed.status} ${changed.text})`)
  const me = await b.request('GET', '/auth/me', { as: 'admin' })
  check(me.status === 200 && me.json.username === 'operator', 'the session made through A works through B')

  // Sign-out through A while B has answered that session many times on its threads.
  check((await signIn(b, 'second', 'operator', 'Operator-pass-1')).status === 204, 'a second session, made through B')
  const warm = await Promise.all(Array.from({ length: 64 }, () => b.request('GET', '/auth/me', { as: 'second' })))
  check(warm.every((r) => r.status === 200), 'B answers the session from every thread before the sign-out')
  check((await a.request('POST', '/auth/logout', { as: 'second' })).status === 204, 'signed out through A')
  const after = await Promise.all(Array.from({ length: 64 }, () => b.request('GET', '/auth/me', { as: 'second' })))
  check(after.every((r) => r.status === 401), `every request to B after the sign-out through A is refused (${after.filter((r) => r.status !== 401).length} were not)`)
  check((await b.request('GET', '/auth/me', { as: 'admin' })).status === 200, 'the other session is untouched')

  // One key, sent to both: first one after the other, then both at once.
  const settings = (limit, key) => ({ as: 'admin', body: { limit }, headers: { 'Idempotency-Key': key } })
  const first = await a.request('PUT', '/saas/recent-navigation-settings', settings(12, 'key-one'))
  const repeat = await b.request('PUT', '/saas/recent-navigation-settings', settings(12, 'key-one'))
  check(first.status === 200 && repeat.status === 200 && repeat.json.limit === 12, 'the repeat through B is answered with A\'s answer')
  const reused = await b.request('PUT', '/saas/recent-navigation-settings', settings(13, 'key-one'))
  check(reused.status === 409 && reused.json.code === 'IDEMPOTENCY_KEY_REUSED', 'the key with another body is refused by B')
  const both = await Promise.all([
    a.request('PUT', '/saas/recent-navigation-settings', settings(20, 'key-two')),
    b.request('PUT', '/saas/recent-navigation-settings', settings(20, 'key-two')),
  ])
  check(both.every((r) => r.status === 200 || (r.status === 409 && r.json.code === 'IDEMPOTENCY_IN_PROGRESS')) && both.some((r) => r.status === 200),
    `the same key at once through both: ${both.map((r) => r.status).join(', ')}`)
  const entries = Number(cluster.query("SELECT COUNT(*) FROM operation_logs WHERE summary = '最近访问保留数量改为 20 条'"))
  check(entries === 1, `the change ran once for the key sent to both processes (${entries} entries)`)

  // Every line of a burst through both processes reaches the log.
  const burst = 400
  const answers = await Promise.all(Array.from({ length: burst }, (_, i) => (i % 2 ? a : b).request('GET', '/navigation/recent', { as: 'admin' })))
  check(answers.every((r) => r.status === 200), 'the burst is answered')
  await Promise.all([a.stop('SIGTERM'), b.stop('SIGTERM')])  // each writes its queued lines on the way out
  const logged = Number(cluster.query("SELECT COUNT(*) FROM request_log WHERE path = '/api/v1/navigation/recent' AND status = 200 AND login_id <> ''"))
  check(logged === burst, `the request log holds every line of both processes (${logged} of ${burst})`)
} finally {
  await a.stop()
  await b.stop()
  a.remove()
  cluster.destroy()
}
