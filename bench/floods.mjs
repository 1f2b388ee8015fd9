// The attack side of bench/floods: strangers flooding a running service. Prints one JSON line of figures.
//
//   node bench/floods.mjs sign-ins URL SECONDS PARALLEL   failing encrypted sign-ins, each from a fresh address
//   node bench/floods.mjs bodies URL PID COUNT            unfinished 31 MiB POSTs held open; the service's memory
//   node bench/floods.mjs open-files URL PID IDLE          idle connections beyond the open-file limit; how a new
//                                                          client and a client being served are answered
import http from 'node:http'
import { connect } from 'node:net'
import { readFileSync } from 'node:fs'
import * as jose from 'jose'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const [mode, url, ...rest] = process.argv.slice(2)
const { hostname, port } = new URL(url)

function rssMiB(pid) {
  return Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024
}
function cpuTicks(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')
  return Number(fields[11]) + Number(fields[12]) // utime + stime
}

// A loopback address of its own for the n-th caller (127.0.0.0/8 all reaches the service).
const address = (n) => `127.${10 + ((n >> 16) & 0xff)}.${(n >> 8) & 0xff}.${n & 0xff || 1}`

function post(path, body, localAddress) {
  return new Promise((done) => {
    const req = http.request(
      {
        host: hostname,
        port,
        path,
        method: 'POST',
        localAddress,
        agent: false,
        headers: { 'Content-Type': 'application/jose', 'Content-Length': Buffer.byteLength(body) },
      },
      (res) => {
        res.resume()
        res.on('end', () => done(res.statusCode))
      },
    )
    req.on('error', () => done(0))
    req.end(body)
  })
}

async function signIns(seconds, parallel) {
  const set = await (await fetch(`${url}/api/v1/common/jwe/public_keys`)).json()
  const jwk = set.keys[0]
  const key = await jose.importJWK({ kty: jwk.kty, n: jwk.n, e: jwk.e }, 'RSA-OAEP-256')
  const until = Date.now() + seconds * 1000
  const statuses = {}
  let next = 0
  const worker = async () => {
    while (Date.now() < until) {
      // A fresh name and a fresh address each time: no counter ever blocks it, so every attempt costs a
      // decryption, a hash and the counters, as a guesser with many addresses would.
      const n = next++
      const jti = [...crypto.getRandomValues(new Uint8Array(16))].map((b) => b.toString(16).padStart(2, '0')).join('')
      const body = JSON.stringify({
        username: `guess${n}`,
        password: 'wrong-password',
        rememberAccount: false,
        client: 'web',
      })
      const token = await new jose.CompactEncrypt(new TextEncoder().encode(body))
        .setProtectedHeader({ alg: jwk.alg, enc: 'A256GCM', kid: jwk.kid, iat: Math.floor(Date.now() / 1000), jti })
        .encrypt(key)
      const status = await post('/api/v1/auth/login', token, address(n))
      statuses[status] = (statuses[status] ?? 0) + 1
    }
  }
  await Promise.all(Array.from({ length: parallel }, worker))
  return { attempts: next, statuses }
}

function openSocket(localAddress) {
  return new Promise((done) => {
    const c = { data: '', closed: false }
    c.socket = connect({ port: Number(port), host: hostname, localAddress })
    c.socket.setEncoding('utf8')
    c.socket.on('data', (d) => (c.data += d))
    c.socket.on('close', () => (c.closed = true))
    c.socket.on('error', () => (c.closed = true))
    c.socket.once('connect', () => done(c))
    c.socket.once('error', () => done(c))
  })
}

async function ask(c, ms = 10000) {
  const from = c.data.length
  const started = performance.now()
  c.socket.write(`GET /api/v1/auth/status HTTP/1.1\r\nHost: ${hostname}:${port}\r\n\r\n`)
  while (performance.now() - started < ms) {
    const answer = c.data.slice(from)
    const head = answer.indexOf('\r\n\r\n')
    const length = /content-length: (\d+)/i.exec(answer)
    if (head >= 0 && length && answer.length >= head + 4 + Number(length[1]))
      return { ok: answer.startsWith('HTTP/1.1 200'), ms: performance.now() - started }
    if (c.closed) break
    await sleep(2)
  }
  return { ok: false, ms: performance.now() - started }
}

async function bodies(pid, count) {
  const before = rssMiB(pid)
  let peak = before
  const sampler = setInterval(() => (peak = Math.max(peak, rssMiB(pid))), 20)
  const total = 31 * 1024 * 1024
  const piece = Buffer.alloc(256 * 1024, 0x61)
  const held = await Promise.all(
    Array.from({ length: count }, async (_, i) => {
      const c = await openSocket()
      const chunked = i % 2 === 1
      c.socket.write(
        `POST /api/v1/auth/login HTTP/1.1\r\nHost: ${hostname}:${port}\r\nContent-Type: application/jose\r\n` +
          (chunked ? 'Transfer-Encoding: chunked\r\n\r\n' : `Content-Length: ${total}\r\n\r\n`),
      )
      let sent = 0
      while (sent < total - piece.length && !c.closed && !c.data) {
        const ok = c.socket.write(
          chunked
            ? Buffer.concat([Buffer.from(piece.length.toString(16) + '\r\n'), piece, Buffer.from('\r\n')])
            : piece,
        )
        sent += piece.length
        if (!ok) await Promise.race([new Promise((r) => c.socket.once('drain', r)), sleep(200)])
        else await new Promise((r) => setImmediate(r))
      }
      return { refused: c.data.startsWith('HTTP/1.1 413'), sent, c }
    }),
  )
  await sleep(500)
  clearInterval(sampler)
  peak = Math.max(peak, rssMiB(pid))
  for (const h of held) h.c.socket.destroy()
  return {
    connections: count,
    refused413: held.filter((h) => h.refused).length,
    mostSentMiB: Math.max(...held.map((h) => h.sent)) / 1048576,
    rssBeforeMiB: Math.round(before),
    rssPeakMiB: Math.round(peak),
  }
}

async function openFiles(pid, idle) {
  const served = await openSocket('127.0.0.1')
  const warm = await ask(served)
  const flood = []
  // In waves of a thousand per address, as a flood from a handful of machines.
  for (let i = 0; i < idle; i += 1000) {
    const n = Math.min(1000, idle - i)
    flood.push(...(await Promise.all(Array.from({ length: n }, () => openSocket(`127.0.1.${2 + i / 1000}`)))))
  }
  await sleep(500)
  const ticks = cpuTicks(pid)
  const started = Date.now()
  const fresh = []
  for (let i = 0; i < 20; i++) {
    const c = await openSocket('127.0.0.1')
    fresh.push(await ask(c))
    c.socket.destroy()
    // Keep the pressure on: the flood reconnects what was closed.
    const again = await Promise.all(Array.from({ length: 50 }, () => openSocket('127.0.2.1')))
    flood.push(...again)
    await sleep(100)
  }
  const keptAnswer = await ask(served)
  const seconds = (Date.now() - started) / 1000
  const cpu = (cpuTicks(pid) - ticks) / 100 / seconds
  const closed = flood.filter((c) => c.closed).length
  for (const c of [...flood, served]) c.socket.destroy()
  const times = fresh.map((f) => f.ms).sort((a, b) => a - b)
  return {
    idleConnections: flood.length,
    closedByService: closed,
    servedBefore: warm.ok,
    newClientsAnswered: `${fresh.filter((f) => f.ok).length}/${fresh.length}`,
    newClientMedianMs: Number(times[Math.floor(times.length / 2)].toFixed(1)),
    newClientMaxMs: Number(times.at(-1).toFixed(1)),
    servedClientStillAnswered: keptAnswer.ok,
    serviceCpuCores: Number(cpu.toFixed(2)),
  }
}

let result
if (mode === 'sign-ins') result = await signIns(Number(rest[0]), Number(rest[1]))
else if (mode === 'bodies') result = await bodies(Number(rest[0]), Number(rest[1]))
else if (mode === 'open-files') result = await openFiles(Number(rest[0]), Number(rest[1]))
else {
  console.error('usage: node bench/floods.mjs sign-ins|bodies|open-files URL ...')
  process.exit(2)
}
console.log(JSON.stringify(result))
process.exit(0)
