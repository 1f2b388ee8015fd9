// The bridge through the real transport: refusals, arguments the host must survive, the calling page's origin.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { Probe, env, makeHome } from './harness.mjs'

const PROBE = env('WB_PROBE')

const session = async (fn) => {
  const home = makeHome()
  const probe = Probe.start(PROBE, { env: home.env })
  try {
    await probe.waitEvent('loaded')
    await fn(probe)
  } finally {
    await probe.close()
    home.remove()
  }
}

test('commands outside the allow-list are refused; allowed ones answer', async () => {
  await session(async (probe) => {
    const settled = await probe.clientSettled()
    for (const cmd of ['process.exit', 'window.setTitle', 'window.close', 'window.hide', 'window.minimize', 'window.setFullscreen', 'shell.open']) {
      const reply = await probe.invoke(cmd, { title: 'x', value: true, code: 0 })
      assert.equal(reply.ok, false, cmd)
      assert.match(reply.error, /允许列表/, cmd)
    }
    const w = await probe.window()
    assert.equal(w.title, '澄星号商工作台')
    assert.deepEqual([w.mapped, w.width, w.height], [true, settled.width, settled.height], 'a refused command changed the window')
    assert.deepEqual(await probe.invoke('app.version'), { ok: true, value: '0.0.1-alpha.1' })
    assert.deepEqual(await probe.invoke('app.name'), { ok: true, value: '澄星号商工作台' })
    assert.deepEqual(await probe.invoke('os.platform'), { ok: true, value: 'linux' })
    assert.deepEqual(await probe.invoke('webview.list'), { ok: true, value: ['main'] })
    assert.equal((await probe.invoke('window.innerSize')).value.width, settled.width)
    assert.equal((await probe.invoke('window.isVisible')).value, true)
    assert.equal((await probe.invoke('menu.setAsAppMenu', { rid: 1 })).ok, true)
    assert.match((await probe.invoke('app.frameworkVersion')).value, /WebKitGTK 2\.\d+/)
  })
})

test('the opener takes vivavor and web addresses, never file or javascript', async () => {
  await session(async (probe) => {
    const n = probe.events.length
    assert.equal((await probe.invoke('opener.openUrl', { url: 'vivavor://open' })).ok, true)
    assert.equal((await probe.invoke('opener.openUrl', { url: 'https://example.com/agent' })).ok, true)
    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'app://localhost/', 'data:text/html,x'])
      assert.equal((await probe.invoke('opener.openUrl', { url })).ok, false, url)
    const opened = probe.events.slice(n).filter((e) => e.type === 'opened').map((e) => e.url)
    assert.deepEqual(opened, ['vivavor://open', 'https://example.com/agent'])
  })
})

test('every command survives missing, malformed and oversized arguments', async () => {
  const commands = [
    'window.setSize', 'window.setMinSize', 'window.setPosition', 'window.setResizable', 'window.setMaximizable',
    'webview.toggleDevtools', 'event.listen', 'event.unlisten', 'event.emit', 'event.emitTo', 'app.registerListener',
    'app.removeListener', 'path.resolveDirectory', 'path.join', 'path.basename', 'image.new', 'image.fromBytes',
    'image.size', 'image.rgba', 'resources.close', 'updater.download', 'updater.install', 'updater.downloadAndInstall',
    'opener.openUrl', 'opener.revealItemInDir', 'menu.new', 'tray.setTooltip', 'os.locale',
  ]
  await session(async (probe) => {
    const settled = await probe.clientSettled()
    const outcomes = await probe.js(`
      const big = 'x'.repeat(5 * 1024 * 1024)
      const argsList = [undefined, null, 42, 'text', [1, 2], {}, { width: 'wide', height: null, value: 'yes', url: 7, rid: 'r', path: 9, event: {} },
        { width: -1, height: 1e15, x: NaN, rid: -5, paths: [1], rgba: 'x', bytes: [999] }]
      const oversized = new Set(['opener.openUrl', 'event.emit', 'path.join', 'window.setSize'])
      const out = []
      for (const cmd of ${JSON.stringify(commands)}) {
        const list = oversized.has(cmd) ? [...argsList, { url: big, paths: [big] }, { payload: big, event: 'e' }] : argsList
        for (const [i, args] of list.entries()) {
          try {
            await window.webkit.messageHandlers.host.postMessage({ cmd, args })
            out.push([cmd, i, 'ok'])
          } catch (e) {
            out.push([cmd, i, 'error'])
          }
        }
      }
      return out`, 60000)
    assert.equal(outcomes.length, commands.length * 8 + 4 * 2)
    const accepted = outcomes.filter(([, , r]) => r === 'ok').map(([c, i]) => `${c}#${i}`)
    // Commands that take no arguments, or ignore the ones given, may succeed; nothing with bad arguments may.
    for (const item of accepted) assert.match(item, /^(menu\.new|tray\.setTooltip|os\.locale|webview\.toggleDevtools|event\.emit)#/, item)
    for (const cmd of ['window.setSize', 'opener.openUrl', 'image.new', 'updater.downloadAndInstall'])
      assert.ok(outcomes.filter(([c, , r]) => c === cmd && r === 'ok').length === 0, `${cmd} accepted bad arguments`)
    // Still alive and unchanged.
    assert.deepEqual(await probe.invoke('app.version'), { ok: true, value: '0.0.1-alpha.1' })
    const w = await probe.window()
    assert.deepEqual([w.width, w.height], [settled.width, settled.height], 'bad arguments changed the window')
    assert.equal(probe.events.filter((e) => e.type === 'opened').length, 0)
  })
})

test('a page off the host origin cannot use the bridge', async () => {
  await session(async (probe) => {
    const before = probe.events.length
    await probe.js(`location.href = 'about:blank'; return null`)
    await probe.waitEvent('loaded', { after: before, where: (e) => e.uri === 'about:blank' })
    const r = await probe.js(`
      const marker = typeof window.__CX_HOST__
      try { await window.webkit.messageHandlers.host.postMessage({ cmd: 'window.show', args: {} }); return { marker, reply: 'ok' } }
      catch (e) { return { marker, reply: String(e.message || e) } }`)
    assert.equal(r.marker, 'undefined')
    assert.match(r.reply, /无权/)
    assert.equal((await probe.window()).mapped, false)
    // Foreign addresses never load in the window.
    const n = probe.events.length
    await probe.js(`location.href = 'app://localhost/index.html'; return null`)
    await probe.waitEvent('loaded', { after: n })
    await probe.js(`location.href = 'https://example.com/'; return null`)
    await new Promise((resolve) => setTimeout(resolve, 500))
    assert.equal(await probe.js(`return location.href`), 'app://localhost/index.html')
  })
})
