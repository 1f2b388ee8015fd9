// A body encrypted by the npm jose library (the client's encryptor) against the running service's key is
// opened by the service; sending the same token again is refused as a replay.
import { ServiceProcess, check } from './service_process.mjs'

const service = new ServiceProcess(process.argv[2])
try {
  await service.start()
  const { username, password } = service.initial
  const token = await service.encrypt({ username, password, rememberAccount: false, client: 'web' })
  const login = await service.request('POST', '/auth/login', { jwe: token, as: 'admin' })
  check(login.status === 204, `jose-encrypted sign-in is accepted (got ${login.status} ${login.text})`)
  const me = await service.request('GET', '/auth/me', { as: 'admin' })
  check(me.status === 200 && me.json.username === username && me.json.mustChangeCredentials === true,
    'the new session reads the identity of the initial super administrator')

  const replay = await service.request('POST', '/auth/login', { jwe: token })
  check(replay.status === 400 && replay.json.code === 'JWE_INVALID', `the same token again is refused (got ${replay.status} ${replay.text})`)
  check(/[\u3400-\u9fff]/.test(replay.json.message) && replay.json.requestId, 'the refusal carries a Chinese message and a request id')

  const change = await service.request('POST', '/auth/change-initial-credentials', {
    as: 'admin',
    jwe: await service.encrypt({ username: 'operator', password: '新的密码-2026' }),
  })
  check(change.status === 204, `credentials change with a jose body (got ${change.status} ${change.text})`)
  const relogin = await service.request('POST', '/auth/login', {
    jwe: await service.encrypt({ username: 'operator', password: '新的密码-2026', rememberAccount: true, client: 'desktop' }),
  })
  check(relogin.status === 204, 'the new credentials sign in')
  check(service.output.split(password).length === 2,
    'the initial password was printed exactly once')
} finally {
  await service.stop()
  service.remove()
}
