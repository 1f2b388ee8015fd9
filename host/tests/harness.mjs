// Drives a probe build of the host (tests/probe.cpp) over its standard input and output.
import { spawn } from 'node:child_process'
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'

export const env = (name) => {
  const value = process.env[name]
  if (!value) throw new Error(`${name} is not set (run the host tests through ctest)`)
  return value
}

// A user profile of its own per test: data, cache and downloads folders under a temporary home.
export const makeHome = () => {
  const home = mkdtempSync(join(tmpdir(), 'wb-host-'))
  for (const dir of ['.local/share', '.cache', '.config', 'Downloads']) mkdirSync(join(home, dir), { recursive: true })
  return {
    home,
    env: {
      HOME: home,
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DOWNLOAD_DIR: join(home, 'Downloads'),
    },
    // Web processes may still be writing their caches for a moment after the host has gone.
    remove: () => {
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 })
      } catch {
        // left for the system's temporary-file cleanup
      }
    },
  }
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

export class Probe {
  constructor(child) {
    this.child = child
    this.nextId = 1
    this.pending = new Map()
    this.events = []
    this.waiters = []
    this.stderr = ''
    this.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })))
    createInterface({ input: child.stdout }).on('line', (line) => this.#line(line))
    child.stderr.on('data', (chunk) => (this.stderr += chunk))
  }

  static start(executable, { env: extra = {} } = {}) {
    const child = spawn(executable, [], {
      env: { ...process.env, LANG: 'C.UTF-8', NO_AT_BRIDGE: '1', ...extra },
      stdio: ['pipe', 'pipe', 'pipe'],
    })
    return new Probe(child)
  }

  #line(line) {
    const space = line.indexOf(' ')
    const kind = line.slice(0, space)
    let body
    try {
      body = JSON.parse(line.slice(space + 1))
    } catch {
      return
    }
    if (kind === 'RESULT') {
      const waiter = this.pending.get(body.id)
      this.pending.delete(body.id)
      waiter?.(body)
    } else if (kind === 'EVENT') {
      this.events.push(body)
      for (const w of [...this.waiters]) if (w.match(body)) w.resolve(body)
    }
  }

  #send(request, timeout = 15000) {
    const id = this.nextId++
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`probe request timed out: ${JSON.stringify(request).slice(0, 200)}`)), timeout)
      this.pending.set(id, (body) => {
        clearTimeout(timer)
        resolve(body)
      })
      this.child.stdin.write(JSON.stringify({ id, ...request }) + '\n')
    })
  }

  // Runs an async function body in the page and returns its value; throws with the page's error.
  async js(body, timeout) {
    const reply = await this.#send({ js: body }, timeout)
    if (!reply.ok) throw new Error(`page script failed: ${reply.error}`)
    return reply.value
  }

  // invoke() through the page's host marker; returns {ok, value|error}.
  invoke(cmd, args = {}) {
    return this.js(
      `try { return { ok: true, value: await window.__CX_HOST__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}) } }
       catch (e) { return { ok: false, error: String(e && e.message || e) } }`,
    )
  }

  async window() {
    return (await this.#send({ window: true })).value
  }

  // Shows the window whatever the page asked for (the probe started with WB_PROBE_HOLD_SHOW=1 holds those back).
  async show() {
    await this.#send({ show: true })
  }

  waitEvent(type, { timeout = 15000, where = () => true, after = 0 } = {}) {
    const match = (e) => e.type === type && where(e)
    const seen = this.events.slice(after).find(match)
    if (seen) return Promise.resolve(seen)
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no "${type}" event within ${timeout} ms; stderr:\n${this.stderr}`)), timeout)
      this.waiters.push({
        match,
        resolve: (e) => {
          clearTimeout(timer)
          resolve(e)
        },
      })
    })
  }

  // Polls `check` on the window report until it holds; returns the last report.
  async waitWindow(check, { timeout = 5000, step = 100 } = {}) {
    const end = Date.now() + timeout
    let report
    while (Date.now() < end) {
      report = await this.window()
      if (check(report)) return report
      await sleep(step)
    }
    return report
  }

  // The embedded client shows the window itself (at the latest after 3 s) in the mode of its route and marks the
  // root element once that mode is in place. Tests that drive the window begin after the mark, once the window is
  // shown and has stopped changing, so the client's commands never interleave
  // with theirs.
  async clientSettled({ timeout = 8000 } = {}) {
    const end = Date.now() + timeout
    let last = null
    while (Date.now() < end && !(await this.js(`return document.documentElement.dataset.windowMode || null`))) await sleep(100)
    while (Date.now() < end) {
      const now = await this.window()
      const same = last && ['mapped', 'maximized', 'width', 'height', 'x', 'y'].every((k) => now[k] === last[k])
      if (now.mapped && same) return now
      last = now
      await sleep(400)
    }
    throw new Error(`the client did not show a settled window: ${JSON.stringify(last)}`)
  }

  async close() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return this.exited
    try {
      await this.#send({ close: true }, 3000)
    } catch {
      // already gone
    }
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000)
    const result = await this.exited
    clearTimeout(timer)
    return result
  }
}
