// Shared by the client foundation's browser tests.
import { execFileSync } from 'node:child_process'
import { createServer } from 'node:net'
import type { Service } from '../support/service'

export function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer()
    server.once('error', fail)
    server.listen(0, '127.0.0.1', () => {
      const address = server.address()
      server.close(() => done(typeof address === 'object' && address ? address.port : 0))
    })
  })
}

/**
 * Stops the service but keeps its data folder (sessions survive), so that `service.restart()` brings the same
 * service back. The harness's own stop() also removes the data folder.
 */
export async function halt(service: Service): Promise<void> {
  const listing = execFileSync('ss', ['-Hltnp', `sport = :${service.port}`], { encoding: 'utf8' })
  const pid = Number(/pid=(\d+)/.exec(listing)?.[1])
  if (!pid) throw new Error(`no process listens on port ${service.port}`)
  process.kill(pid, 'SIGTERM')
  const deadline = Date.now() + 10_000
  while (Date.now() < deadline) {
    try {
      process.kill(pid, 0)
    } catch {
      return
    }
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
  throw new Error(`the service (pid ${pid}) did not stop`)
}
