// Self-update end to end: a local HTTPS update server (a stand-in for the vendor's) offers the next build,
// signed with the real minisign tool; the host downloads it with progress, verifies it, replaces itself and
// restarts into the new version. A tampered package leaves the old version installed and running.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:https'
import { execFileSync } from 'node:child_process'
import { chmodSync, copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Probe, env, makeHome } from './harness.mjs'

const KEYS = env('WB_TEST_KEYS')
const PORT = Number(env('WB_UPDATE_PORT'))
const NEXT = readFileSync(env('WB_PROBE_NEXT'))

const sign = (dir, bytes) => {
  const file = join(dir, 'package')
  writeFileSync(file, bytes)
  execFileSync('minisign', ['-S', '-s', join(KEYS, 'update.key'), '-m', file, '-x', `${file}.minisig`, '-t', 'workbench 0.0.2'], { stdio: 'ignore' })
  return readFileSync(`${file}.minisig`, 'utf8')
}

const updateServer = async ({ packageBytes, signature, chunked = false }) => {
  const requests = []
  const server = createServer({ key: readFileSync(join(KEYS, 'server.key')), cert: readFileSync(join(KEYS, 'server.pem')) }, (req, res) => {
    requests.push(req.url)
    if (req.url === '/download/console/latest.json') {
      res.writeHead(200, { 'Content-Type': 'application/json' })
      return res.end(JSON.stringify({
        version: '0.0.2',
        notes: '# 新功能\n- 自动更新',
        pub_date: '2026-12-20T08:00:00Z',
        platforms: {
          'linux-x86_64': { url: `https://127.0.0.1:${PORT}/packages/workbench-0.0.2`, signature: Buffer.from(signature).toString('base64') },
          'darwin-aarch64': { url: `https://127.0.0.1:${PORT}/packages/other`, signature: 'x' },
        },
      }))
    }
    if (req.url === '/packages/workbench-0.0.2') {
      if (chunked) {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' })
        for (let at = 0; at < packageBytes.length; at += 1 << 20) res.write(packageBytes.subarray(at, at + (1 << 20)))
        return res.end()
      }
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': packageBytes.length })
      return res.end(packageBytes)
    }
    res.writeHead(404)
    res.end()
  })
  await new Promise((resolve) => server.listen(PORT, '127.0.0.1', resolve))
  return { requests, close: () => new Promise((resolve) => server.close(resolve)) }
}

// The host as installed: a copy of the current build in a folder of its own.
const install = () => {
  const dir = mkdtempSync(join(tmpdir(), 'wb-install-'))
  const exe = join(dir, 'workbench')
  copyFileSync(env('WB_PROBE'), exe)
  chmodSync(exe, 0o755)
  return { dir, exe, remove: () => rmSync(dir, { recursive: true, force: true }) }
}

const runUpdate = (probe) =>
  probe.js(`
    const host = window.__CX_HOST__
    const offer = await host.invoke('updater.check')
    const channel = 'updater://progress/' + offer.rid
    const events = []
    await host.listen(channel, (e) => events.push(e.payload))
    try {
      await host.invoke('updater.downloadAndInstall', { rid: offer.rid, channel })
      return { offer, events, installed: true }
    } catch (e) {
      return { offer, events, installed: false, error: String(e.message || e) }
    }`, 60000)

const checkOffer = (offer) => {
  assert.equal(offer.version, '0.0.2')
  assert.equal(offer.currentVersion, '0.0.1-alpha.1')
  assert.equal(offer.date, '2026-12-20T08:00:00Z')
  assert.equal(offer.body, '# 新功能\n- 自动更新')
}

test('an offered update is downloaded with progress, verified, installed and restarts into the new version', async () => {
  const installed = install()
  const home = makeHome()
  const server = await updateServer({ packageBytes: NEXT, signature: sign(installed.dir, NEXT) })
  const probe = Probe.start(installed.exe, { env: home.env })
  try {
    const first = await probe.waitEvent('window')
    assert.equal(first.version, '0.0.1-alpha.1')
    await probe.waitEvent('loaded')
    const result = await runUpdate(probe)
    checkOffer(result.offer)
    assert.equal(result.installed, true, result.error)
    const [started, ...rest] = result.events
    const finished = rest.pop()
    assert.deepEqual(started, { event: 'Started', data: { contentLength: NEXT.length } })
    assert.deepEqual(finished, { event: 'Finished' })
    assert.ok(rest.length > 1 && rest.every((e) => e.event === 'Progress'))
    assert.equal(rest.reduce((sum, e) => sum + e.data.chunkLength, 0), NEXT.length)
    assert.ok(readFileSync(installed.exe).equals(NEXT), 'the installed executable is not the new build')
    assert.deepEqual(readdirSync(installed.dir).filter((f) => f.includes('.update-')), [])

    const before = probe.events.length
    await probe.js(`setTimeout(() => window.__CX_HOST__.invoke('process.restart'), 100); return null`)
    const second = await probe.waitEvent('window', { after: before, timeout: 20000 })
    assert.equal(second.version, '0.0.2')
    assert.equal(second.pid, first.pid, 'the restart replaces the process in place')
    await probe.waitEvent('loaded', { after: before })
    assert.deepEqual(await probe.invoke('app.version'), { ok: true, value: '0.0.2' })
    // Now current: the same manifest offers nothing.
    assert.equal(await probe.js(`return await window.__CX_HOST__.invoke('updater.check')`), null)
  } finally {
    await probe.close()
    await server.close()
    home.remove()
    installed.remove()
  }
})

test('a tampered package is never installed and the old version keeps running', async () => {
  const installed = install()
  const home = makeHome()
  const original = readFileSync(installed.exe)
  const tampered = Buffer.from(NEXT)
  tampered[tampered.length >> 1] ^= 0x01
  // Sent without a length, so the progress starts with none.
  const server = await updateServer({ packageBytes: tampered, signature: sign(installed.dir, NEXT), chunked: true })
  const probe = Probe.start(installed.exe, { env: home.env })
  try {
    await probe.waitEvent('loaded')
    const result = await runUpdate(probe)
    checkOffer(result.offer)
    assert.equal(result.installed, false)
    assert.match(result.error, /签名/)
    assert.deepEqual(result.events[0], { event: 'Started', data: { contentLength: null } })
    assert.ok(readFileSync(installed.exe).equals(original), 'the executable changed')
    assert.deepEqual(readdirSync(installed.dir).filter((f) => f.includes('.update-')), [])
    assert.deepEqual(await probe.invoke('app.version'), { ok: true, value: '0.0.1-alpha.1' })
    assert.ok(server.requests.includes('/packages/workbench-0.0.2'))
  } finally {
    await probe.close()
    await server.close()
    home.remove()
    installed.remove()
  }
})

test('a manifest with an unreadable pub_date is rejected', async () => {
  const home = makeHome()
  const server = createServer({ key: readFileSync(join(KEYS, 'server.key')), cert: readFileSync(join(KEYS, 'server.pem')) }, (req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/json' })
    res.end(JSON.stringify({ version: '0.0.2', pub_date: 'next tuesday', platforms: {} }))
  })
  await new Promise((resolve) => server.listen(PORT, '127.0.0.1', resolve))
  const probe = Probe.start(env('WB_PROBE'), { env: home.env })
  try {
    await probe.waitEvent('loaded')
    const reply = await probe.invoke('updater.check')
    assert.equal(reply.ok, false)
    assert.match(reply.error, /invalid value for `pub_date`/)
  } finally {
    await probe.close()
    await new Promise((resolve) => server.close(resolve))
    home.remove()
  }
})
