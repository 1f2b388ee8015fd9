// Starts the real workbench-simulator for process tests and talks to its control interface.
import { spawn } from 'node:child_process'
import { fail } from '../../service/tests/process/service_process.mjs'

const running = new Set()
process.on('exit', () => {
  for (const child of running) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL')
})

export class SimulatorProcess {
  constructor(binary, args = []) {
    this.binary = binary
    this.args = args
    this.output = ''
  }

  async start() {
    this.output = ''
    this.child = spawn(this.binary, this.args, {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, LANG: 'C.UTF-8' },
    })
    const child = this.child
    running.add(child)
    child.once('exit', () => running.delete(child))
    child.stdout.setEncoding('utf8').on('data', (d) => (this.output += d))
    child.stderr.setEncoding('utf8').on('data', (d) => (this.output += d))
    const deadline = Date.now() + 15000
    while (Date.now() < deadline) {
      const m = /模拟器已启动：(http:\/\/\S+)/.exec(this.output)
      if (m) {
        this.url = m[1]
        return
      }
      if (child.exitCode !== null) fail('simulator exited early:\n' + this.output)
      await new Promise((r) => setTimeout(r, 50))
    }
    fail('simulator did not start:\n' + this.output)
  }

  stop(signal = 'SIGTERM') {
    return new Promise((done) => {
      if (!this.child || this.child.exitCode !== null || this.child.signalCode !== null) return done()
      this.child.once('exit', () => done())
      this.child.kill(signal)
    })
  }

  async control(method, path, body) {
    const response = await fetch(this.url + '/_control' + path, {
      method,
      headers: body ? { 'Content-Type': 'application/json' } : {},
      body: body ? JSON.stringify(body) : undefined,
    })
    return response.json()
  }

  async machine(device) {
    const state = await this.control('GET', '/state')
    return state.machines.find((m) => m.device === device)
  }
}

// Polls check() until it returns a truthy value; fails with the message after the timeout.
export async function waitFor(check, message, timeoutMs = 15000, everyMs = 100) {
  const deadline = Date.now() + timeoutMs
  let last
  while (Date.now() < deadline) {
    last = await check()
    if (last) return last
    await new Promise((r) => setTimeout(r, everyMs))
  }
  throw new Error(`${message} (waited ${timeoutMs} ms)`)
}
