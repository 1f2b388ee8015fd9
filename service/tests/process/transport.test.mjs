// The socket side of the service: limits, malformed requests, keep-alive and HEAD, against the real executable.
import { connect } from 'node:net'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { ServiceProcess, check } from './service_process.mjs'

// Sends raw bytes on one connection and collects everything until the server closes it or `ms` pass.
function raw(url, bytes, ms = 1500) {
  const { hostname, port } = new URL(url)
  return new Promise((done) => {
    const socket = connect(Number(port), hostname)
    let data = ''
    const finish = () => {
      socket.destroy()
      done(data)
    }
    socket.setEncoding('utf8')
    socket.on('data', (d) => (data += d))
    socket.on('close', finish)
    socket.on('error', finish)
    socket.write(bytes)
    setTimeout(finish, ms)
  })
}

const service = new ServiceProcess(process.argv[2])
try {
  await service.start()
  writeFileSync(join(service.dataDir, 'index.html'), '<!doctype html><title>客户端</title>')
  const host = new URL(service.url).host

  const big = await raw(service.url, `POST /api/v1/auth/login HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/jose\r\nContent-Length: 40000000\r\n\r\n`)
  check(/^HTTP\/1\.1 413/.test(big) && big.includes('"code":"PAYLOAD_TOO_LARGE"'), 'a body over the transport limit is refused with 413 before it is read')

  const garbage = await raw(service.url, 'NOT AN HTTP REQUEST\r\n\r\n')
  check(/^HTTP\/1\.1 400/.test(garbage) && garbage.includes('"code":"BAD_REQUEST"'), 'an unparsable request gets a 400 error body')

  // The connection stays open: the refusal comes from the line itself, not from the read timeout.
  const openQuote = await raw(service.url,
    `POST /api/v1/auth/login HTTP/1.1\r\nHost: ${host}\r\nTransfer-Encoding: chunked\r\n\r\n0;a="x\r\n`)
  check(/^HTTP\/1\.1 400/.test(openQuote), 'a chunk extension whose quote stays open past its line is refused at once')

  const two = await raw(service.url,
    `GET /api/v1/auth/status HTTP/1.1\r\nHost: ${host}\r\n\r\nGET /api/v1/nothing HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`)
  check((two.match(/HTTP\/1\.1 /g) ?? []).length === 2 && two.includes('HTTP/1.1 200') && two.includes('HTTP/1.1 404'),
    'two requests on one kept-alive connection are both answered, in order')

  const head = await raw(service.url, `HEAD /login HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`)
  check(/^HTTP\/1\.1 200/.test(head) && /Content-Length: \d+/i.test(head) && !head.includes('<!doctype'),
    'HEAD of a client route answers with the length of index.html and no body')

  // HEAD of an API route answers as GET would, without the body: the next answer on the connection follows at once.
  const apiHead = await raw(service.url,
    `HEAD /api/v1/auth/status HTTP/1.1\r\nHost: ${host}\r\n\r\nGET /api/v1/nothing HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`)
  const [first, second] = apiHead.split(/(?=HTTP\/1\.1 )/)
  check(/^HTTP\/1\.1 200/.test(first) && /Content-Length: [1-9]\d*/i.test(first) && first.endsWith('\r\n\r\n') && /^HTTP\/1\.1 404/.test(second ?? ''),
    'HEAD of a GET route of the API answers 200 with its length and no body')

  const page = await fetch(service.url + '/m/upload/abc')
  check(page.status === 200 && (await page.text()).includes('客户端') && page.headers.get('content-type').startsWith('text/html'),
    'a history route serves index.html')

  const escape = await fetch(service.url + '/..%2f..%2fetc%2fpasswd')
  check((await escape.text()).includes('客户端'), 'an attempt to leave the web folder gets index.html')
} finally {
  await service.stop()
  service.remove()
}
