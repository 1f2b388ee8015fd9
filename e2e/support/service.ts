// Starts a real service for a browser test: its own free port, its own temporary data folder, serving dist/.
import { spawn, execFile, type ChildProcess } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Page } from '@playwright/test'

const root = fileURLToPath(new URL('../..', import.meta.url))
const binary = join(root, 'build/bin/workbench-service')
const credentialsLine = /超级管理员初始账号：(\S+)\s+初始密码：(\S+)/

export interface Service {
  url: string
  port: number
  dataDir: string
  /** The super administrator's first credentials, as printed on the first start. */
  initial: { username: string; password: string }
  /** Runs `workbench-service admin --data <dataDir> ...args` and returns its standard output. */
  admin(...args: string[]): Promise<string>
  /** Everything the service printed so far (standard output and error). */
  output(): string
  /** Stops the service and removes its data folder. */
  stop(): Promise<void>
  /** Stops the process and starts it again on the same port and data. */
  restart(): Promise<void>
  /** Stops the process but keeps its data, so `resume()` can bring the same service back (an outage). */
  halt(): Promise<void>
  resume(): Promise<void>
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer()
    server.once('error', fail)
    server.listen(0, '127.0.0.1', () => {
      const address = server.address()
      server.close(() => done(typeof address === 'object' && address ? address.port : 0))
    })
  })
}

async function waitUntilReady(url: string, child: ChildProcess, log: () => string): Promise<void> {
  const deadline = Date.now() + 30_000
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`service exited with ${child.exitCode}:\n${log()}`)
    try {
      const response = await fetch(`${url}/api/v1/auth/status`)
      if (response.ok) return
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100))
  }
  throw new Error(`service did not become ready:\n${log()}`)
}

export async function startService(options: { extraArgs?: string[] } = {}): Promise<Service> {
  const port = await freePort()
  const dataDir = mkdtempSync(join(tmpdir(), 'workbench-e2e-'))
  const url = `http://127.0.0.1:${port}`
  let log = ''
  let child: ChildProcess

  const launch = async () => {
    child = spawn(
      binary,
      ['--listen', `127.0.0.1:${port}`, '--data', dataDir, '--web', join(root, 'dist'), ...(options.extraArgs ?? [])],
      { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, LANG: 'C.UTF-8' } },
    )
    child.stdout?.setEncoding('utf8').on('data', (chunk: string) => (log += chunk))
    child.stderr?.setEncoding('utf8').on('data', (chunk: string) => (log += chunk))
    await waitUntilReady(url, child, () => log)
  }

  const stop = () =>
    new Promise<void>((done) => {
      if (!child || child.exitCode !== null || child.signalCode !== null) return done()
      child.once('exit', () => done())
      child.kill('SIGTERM')
    })

  await launch()
  const match = credentialsLine.exec(log)
  if (!match) throw new Error(`service printed no initial credentials:\n${log}`)

  return {
    url,
    port,
    dataDir,
    initial: { username: match[1], password: match[2] },
    admin: (...args: string[]) =>
      new Promise((done, fail) =>
        execFile(
          binary,
          ['admin', '--data', dataDir, ...args],
          { env: { ...process.env, LANG: 'C.UTF-8' } },
          (error, stdout, stderr) =>
            error ? fail(new Error(`admin ${args.join(' ')} failed: ${stderr || error.message}`)) : done(stdout),
        ),
      ),
    output: () => log,
    stop: async () => {
      await stop()
      rmSync(dataDir, { recursive: true, force: true })
    },
    restart: async () => {
      await stop()
      await launch()
    },
    halt: stop,
    resume: launch,
  }
}

/** A JSON call made from inside the page, with its session cookie: what the signed-in user could send. */
export async function pageCall(page: Page, method: string, path: string, body?: unknown) {
  return page.evaluate(
    async ({ method, path, body }) => {
      const response = await fetch(`/api/v1${path}`, {
        method,
        headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      })
      return { status: response.status, body: (await response.json().catch(() => null)) as Record<string, unknown> }
    },
    { method, path, body },
  )
}
