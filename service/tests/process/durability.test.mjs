// Restarting keeps logins, sessions and the JWE key; a SIGKILL in the middle of a burst of writes loses none
// of the writes the service had acknowledged.
import { ServiceProcess, check } from './service_process.mjs'

const service = new ServiceProcess(process.argv[2])
try {
  await service.start()
  const { username, password } = service.initial
  const firstKid = (await service.request('GET', '/common/jwe/public_keys')).json.keys[0].kid
  const login = await service.request('POST', '/auth/login', {
    as: 'admin',
    jwe: await service.encrypt({ username, password, rememberAccount: true, client: 'desktop' }),
  })
  check(login.status === 204, 'signed in before the restart')

  await service.stop('SIGTERM')
  await service.start()
  check(!/超级管理员初始账号/.test(service.output), 'a restart prints no new initial credentials')
  const kid = (await service.request('GET', '/common/jwe/public_keys')).json.keys[0].kid
  check(kid === firstKid, 'the JWE key survives a restart')
  const me = await service.request('GET', '/auth/me', { as: 'admin' })
  check(me.status === 200 && me.json.username === username, 'the session survives a restart')

  // An operator command (another process) signing the login out acts on the very next request, however often
  // the session was checked just before.
  for (let i = 0; i < 5; i++) check((await service.request('GET', '/auth/me', { as: 'admin' })).status === 200, 'the session answers before the operator revokes it')
  await service.admin('revoke-sessions', username)
  const revoked = await service.request('GET', '/auth/me', { as: 'admin' })
  check(revoked.status === 401 && revoked.json.code === 'UNAUTHENTICATED', `the next request after revoke-sessions is refused (got ${revoked.status})`)

  // SIGTERM while a request is being handled (registration hashes a password for ~0.15 s): it is still answered.
  await service.admin('registration', 'open')
  const slow = service.request('POST', '/public/register', {
    jwe: await service.encrypt({ companyName: '收尾公司', contactName: '联系人', phone: '13800000000', username: 'lastone', password: 'Dealer-pass-1' }),
  })
  await new Promise((r) => setTimeout(r, 40))
  const stopped = service.stop('SIGTERM')
  const answered = await slow.catch((e) => ({ status: 0, text: String(e) }))
  await stopped
  check(answered.status === 204, `a request running at SIGTERM is finished before the service exits (got ${answered.status})`)
  await service.start()

  // A burst of registrations; kill the process once some of them have been acknowledged.
  const acknowledged = []
  let killed = false
  const attempts = Array.from({ length: 40 }, async (_, i) => {
    const name = `dealer${String(i).padStart(3, '0')}`
    try {
      const jwe = await service.encrypt({ companyName: `公司${i}`, contactName: '联系人', phone: '13800000000', username: name, password: 'Dealer-pass-1' })
      const r = await service.request('POST', '/public/register', { jwe })
      if (r.status !== 204 && !killed) console.log(`  ${name}: ${r.status} ${r.text}`)
      if (r.status === 204) {
        acknowledged.push(name)
        if (acknowledged.length === 8 && !killed) {
          killed = true
          service.child.kill('SIGKILL')
        }
      }
    } catch {
      // the connection died with the process
    }
  })
  await Promise.all(attempts)
  await service.stop()
  if (!killed) console.log(service.output.split('\n').filter((l) => l.includes('失败')).slice(0, 3).join('\n'))
  check(killed, `the service was killed during the burst (${acknowledged.length} acknowledged)`)

  await service.start()
  let lost = []
  for (const name of acknowledged) {
    const r = await service.request('POST', '/auth/login', {
      jwe: await service.encrypt({ username: name, password: 'Dealer-pass-1', rememberAccount: false, client: 'web' }),
    })
    if (r.status !== 204) lost.push(`${name}: ${r.status} ${r.text}`)
  }
  check(lost.length === 0, `every acknowledged registration survived the kill (${acknowledged.length} checked${lost.length ? '; lost ' + lost.join(', ') : ''})`)
} finally {
  await service.stop()
  service.remove()
}
