// Strangers holding connections open, against the real executable: unfinished large bodies are refused once
// the route's limit is reached (the memory of the process stays flat), one address cannot hold more than its
// share of connections, and when open files run short idle connections make room so that a new client and a
// client already being served are still answered.
import { connect } from 'node:net'
import { ServiceProcess, check } from './service_process.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// A connection that records what the server sends and whether the server closed it.
function open(url, localAddress) {
  const { hostname, port } = new URL(url)
  return new Promise((done) => {
    const c = { data: '', closed: false, failed: false }
    c.socket = connect({ port: Number(port), host: hostname, localAddress })
    c.socket.setEncoding('utf8')
    c.socket.on('data', (d) => (c.data += d))
    c.socket.on('close', () => (c.closed = true))
    c.socket.on('error', () => (c.failed = true))
    c.socket.once('connect', () => done(c))
    c.socket.once('error', () => done(c))
  })
}

// One request on an open connection; resolves with the answer's status line once the whole answer is in.
async function ask(c, path, host, ms = 5000) {
  const from = c.data.length
  c.socket.write(`GET ${path} HTTP/1.1\r\nHost: ${host}\r\n\r\n`)
  const deadline = Date.now() + ms
  while (Date.now() < deadline) {
    const answer = c.data.slice(from)
    const head = answer.indexOf('\r\n\r\n')
    const length = /content-length: (\d+)/i.exec(answer)
    if (head >= 0 && length && answer.length >= head + 4 + Number(length[1])) return answer.split('\r\n')[0]
    if (c.closed) return 'closed'
    await sleep(10)
  }
  return 'timeout'
}

async function unfinishedBodies(binary) {
  const service = new ServiceProcess(binary)
  try {
    await service.start()
    const host = new URL(service.url).host
    await sleep(300)
    const before = service.rssMiB()
    const total = 31 * 1024 * 1024
    const piece = Buffer.alloc(256 * 1024, 0x61)
    let peak = before
    // Half announce their 31 MiB, half stream it in chunks without announcing; none ever finishes.
    const senders = Array.from({ length: 100 }, async (_, i) => {
      const c = await open(service.url)
      const chunked = i % 2 === 1
      c.socket.write(`POST /api/v1/auth/login HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/jose\r\n` +
        (chunked ? 'Transfer-Encoding: chunked\r\n\r\n' : `Content-Length: ${total}\r\n\r\n`))
      let sent = 0
      while (sent < total - piece.length && !c.closed && !c.failed && !c.data) {
        const ok = c.socket.write(chunked ? Buffer.concat([Buffer.from(piece.length.toString(16) + '\r\n'), piece, Buffer.from('\r\n')]) : piece)
        sent += piece.length
        // Yield every time, so an answer that arrived stops the sending.
        if (!ok) await Promise.race([new Promise((r) => c.socket.once('drain', r)), sleep(200)])
        else await new Promise((r) => setImmediate(r))
      }
      return { c, sent }
    })
    const sampler = setInterval(() => (peak = Math.max(peak, service.rssMiB())), 20)
    const held = await Promise.all(senders)
    await sleep(300)
    peak = Math.max(peak, service.rssMiB())
    clearInterval(sampler)
    const refused = held.filter(({ c }) => /^HTTP\/1\.1 413/.test(c.data) && c.data.includes('"code":"PAYLOAD_TOO_LARGE"'))
    check(refused.length === 100, `every unfinished 31 MiB body is refused with 413 (${refused.length} of 100)`)
    const mostSent = Math.max(...held.map((h) => h.sent))
    check(mostSent < total / 4, `no sender got far into its body before the refusal (at most ${(mostSent / 1048576).toFixed(1)} MiB sent)`)
    console.log(`  resident memory ${before.toFixed(0)} MiB before, ${peak.toFixed(0)} MiB at most while 100 bodies of 31 MiB were pending`)
    check(peak - before < 100, `memory stays flat while 100 unfinished large bodies are pending (+${(peak - before).toFixed(0)} MiB)`)
    for (const { c } of held) c.socket.destroy()
  } finally {
    await service.stop()
    service.remove()
  }
}

async function perAddressCap(binary) {
  const service = new ServiceProcess(binary, { args: ['--max-connections-per-address', '20'] })
  try {
    await service.start()
    const host = new URL(service.url).host
    const many = await Promise.all(Array.from({ length: 30 }, () => open(service.url, '127.0.0.9')))
    await sleep(500)
    const kept = many.filter((c) => !c.closed && !c.failed)
    check(kept.length === 20, `one address keeps at most its 20 connections (${kept.length} of 30 stayed open)`)
    check((await ask(kept[0], '/api/v1/auth/status', host)) === 'HTTP/1.1 200 OK', 'the connections it keeps are served')
    const other = await open(service.url, '127.0.0.1')
    check((await ask(other, '/api/v1/auth/status', host)) === 'HTTP/1.1 200 OK', 'another address is served meanwhile')
    for (const c of kept.slice(0, 5)) c.socket.destroy()
    await sleep(300)
    const again = await Promise.all(Array.from({ length: 5 }, () => open(service.url, '127.0.0.9')))
    await sleep(300)
    check(again.every((c) => !c.closed), 'closing connections gives the address its share back')
    for (const c of [...many, ...again, other]) c.socket.destroy()
  } finally {
    await service.stop()
    service.remove()
  }
}

async function openFilesRunShort(binary) {
  // 256 open files: about 190 connections before the service must make room.
  const service = new ServiceProcess(binary, { openFiles: 256 })
  try {
    await service.start()
    const host = new URL(service.url).host
    const served = await open(service.url)
    check((await ask(served, '/api/v1/auth/status', host)) === 'HTTP/1.1 200 OK', 'a client is served before the flood')

    const flood = []
    for (const address of ['127.0.0.2', '127.0.0.3', '127.0.0.4'])
      flood.push(...(await Promise.all(Array.from({ length: 200 }, () => open(service.url, address)))))
    await sleep(500)
    const fresh = await open(service.url)
    const answer = await ask(fresh, '/api/v1/auth/status', host)
    check(answer === 'HTTP/1.1 200 OK', `a new client is answered while 600 idle connections press on 256 open files (${answer})`)
    check((await ask(served, '/api/v1/auth/status', host)) === 'HTTP/1.1 200 OK', 'the client being served keeps its connection and is answered')
    const closed = flood.filter((c) => c.closed || c.failed).length
    check(closed >= 600 - 256, `idle connections were closed to make room (${closed} of 600)`)
    // Another wave: the room is made again, and the service has not been spinning in the meantime.
    const wave = await Promise.all(Array.from({ length: 300 }, () => open(service.url, '127.0.0.5')))
    await sleep(300)
    const late = await open(service.url)
    check((await ask(late, '/api/v1/auth/status', host)) === 'HTTP/1.1 200 OK', 'a new client is answered after a second wave')
    check(service.child.exitCode === null, 'the service is still running')
    for (const c of [...flood, ...wave, served, fresh, late]) c.socket.destroy()
  } finally {
    await service.stop()
    service.remove()
  }
}

const binary = process.argv[2]
await unfinishedBodies(binary)
await perAddressCap(binary)
await openFilesRunShort(binary)
