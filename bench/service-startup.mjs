// Driver of bench/service-startup: starts the service RUNS times on one prepared data folder and prints the time
// to its first answer (median, minimum and maximum).
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

const [binary, runsText] = process.argv.slice(2)
const runs = Number(runsText) || 15

const freePort = () =>
  new Promise((done) => {
    const server = createServer()
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => done(port))
    })
  })

async function startOnce(data, port) {
  const started = process.hrtime.bigint()
  const child = spawn(binary, ['--listen', `127.0.0.1:${port}`, '--data', data], { stdio: 'ignore' })
  const exited = new Promise((done) => child.once('exit', done))
  try {
    for (;;) {
      if (child.exitCode !== null) throw new Error(`the service exited with ${child.exitCode}`)
      try {
        const answer = await fetch(`http://127.0.0.1:${port}/api/v1/auth/status`)
        if (answer.ok) return Number(process.hrtime.bigint() - started) / 1e6
      } catch {
        // not listening yet
      }
      await new Promise((r) => setTimeout(r, 2))
    }
  } finally {
    child.kill('SIGTERM')
    await exited
  }
}

const data = mkdtempSync(join(tmpdir(), 'workbench-startup-'))
try {
  const port = await freePort()
  await startOnce(data, port) // the first start makes the database, the keys and the super administrator
  const times = []
  for (let i = 0; i < runs; i++) times.push(await startOnce(data, port))
  times.sort((a, b) => a - b)
  const median = times[Math.floor(times.length / 2)]
  console.log(`service cold start over ${runs} runs (existing data folder):`)
  console.log(`  median ${median.toFixed(1)} ms   min ${times[0].toFixed(1)} ms   max ${times.at(-1).toFixed(1)} ms`)
} finally {
  rmSync(data, { recursive: true, force: true })
}
