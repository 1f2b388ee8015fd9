// Starts the real workbench-service executable for process-level tests and talks to it over HTTP.
import { spawn } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import * as jose from 'jose'

// Every service started here, so that a failing check (which exits at once) leaves none running.
const running = new Set()
process.on('exit', () => {
  for (const child of running) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL')
})

export function fail(message) {
  console.error('FAIL: ' + message)
  process.exit(1)
}

export function check(condition, message) {
  if (!condition) fail(message)
  console.log('ok - ' + message)
}

export class ServiceProcess {
  // database: a PostgreSQL connection string (SQLite in the data folder without it); args: further options;
  // openFiles: the open-file limit the process runs under.
  constructor(binary, { dataDir, database, args = [], openFiles } = {}) {
    this.binary = binary
    this.dataDir = dataDir ?? mkdtempSync(join(tmpdir(), 'wb-process-'))
    this.database = database
    this.args = args
    this.openFiles = openFiles
    this.output = ''
    this.cookies = new Map()
  }

  async start() {
    this.output = ''
    const where = this.database ? ['--database', this.database] : []
    const args = ['--listen', '127.0.0.1:0', '--data', this.dataDir, '--web', this.dataDir, ...where, ...this.args]
    // Under a lower open-file limit the shell replaces itself with the service, so the child is the service.
    const [command, commandArgs] = this.openFiles
      ? ['/bin/sh', ['-c', `ulimit -n ${this.openFiles} && exec "$0" "$@"`, this.binary, ...args]]
      : [this.binary, args]
    this.child = spawn(command, commandArgs, {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, LANG: 'C.UTF-8' },
    })
    const child = this.child
    running.add(child)
    child.once('exit', () => running.delete(child))
    this.child.stdout.setEncoding('utf8').on('data', (d) => (this.output += d))
    this.child.stderr.setEncoding('utf8').on('data', (d) => (this.output += d))
    const deadline = Date.now() + 30000
    while (Date.now() < deadline) {
      const m = /服务已启动：(http:\/\/\S+)/.exec(this.output)
      if (m) {
        this.url = m[1]
        const c = /超级管理员初始账号：(\S+) 初始密码：(\S+)/.exec(this.output)
        if (c) this.initial = { username: c[1], password: c[2] }
        return
      }
      if (this.child.exitCode !== null) fail('service exited early:\n' + this.output)
      await new Promise((r) => setTimeout(r, 50))
    }
    fail('service did not start:\n' + this.output)
  }

  // Resident memory of the process in MiB.
  rssMiB() {
    const status = readFileSync(`/proc/${this.child.pid}/status`, 'utf8')
    return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024
  }

  stop(signal = 'SIGTERM') {
    return new Promise((done) => {
      if (this.child.exitCode !== null || this.child.signalCode !== null) return done()
      this.child.once('exit', () => done())
      this.child.kill(signal)
    })
  }

  remove() {
    rmSync(this.dataDir, { recursive: true, force: true })
  }

  async request(method, path, { body, jwe, as, headers = {} } = {}) {
    const h = { Accept: 'application/json', ...headers }
    if (as && this.cookies.has(as)) h.Cookie = this.cookies.get(as)
    let payload
    if (jwe !== undefined) {
      h['Content-Type'] = 'application/jose'
      payload = jwe
    } else if (body !== undefined) {
      h['Content-Type'] = 'application/json'
      payload = JSON.stringify(body)
    }
    const response = await fetch(this.url + '/api/v1' + path, { method, headers: h, body: payload })
    const text = await response.text()
    let json = null
    try {
      json = text ? JSON.parse(text) : null
    } catch {
      // not JSON
    }
    const cookie = response.headers.get('set-cookie')
    if (as && cookie) this.cookies.set(as, cookie.split(';')[0])
    return { status: response.status, json, text }
  }

  // Encrypts a body the way the client does: fresh key set, header members in the client's order.
  async encrypt(body) {
    const set = (await this.request('GET', '/common/jwe/public_keys')).json
    const jwk = set.keys[0]
    const key = await jose.importJWK({ kty: jwk.kty, n: jwk.n, e: jwk.e }, 'RSA-OAEP-256')
    const jti = [...crypto.getRandomValues(new Uint8Array(16))].map((b) => b.toString(16).padStart(2, '0')).join('')
    return new jose.CompactEncrypt(new TextEncoder().encode(JSON.stringify(body)))
      .setProtectedHeader({ alg: jwk.alg, enc: 'A256GCM', kid: jwk.kid, iat: Math.floor(Date.now() / 1000), jti })
      .encrypt(key)
  }

  admin(...args) {
    return new Promise((done, reject) => {
      const where = this.database ? ['--database', this.database] : []
      const child = spawn(this.binary, ['admin', '--data', this.dataDir, ...where, ...args], { stdio: ['ignore', 'pipe', 'pipe'] })
      let out = ''
      child.stdout.on('data', (d) => (out += d))
      child.stderr.on('data', (d) => (out += d))
      child.on('exit', (code) => (code === 0 ? done(out) : reject(new Error(`admin ${args.join(' ')}: ${out}`))))
    })
  }
}
