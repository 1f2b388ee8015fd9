// The real window under X with a window manager: the embedded page, hiding until shown, the window modes'
// geometry, links, forwarding to the service, the host's cookie jar across a restart, and downloads.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { execFileSync, spawn } from 'node:child_process'
import { existsSync, readFileSync, readdirSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Probe, env, makeHome, sleep } from './harness.mjs'

const PROBE = env('WB_PROBE')
const SERVICE_PORT = Number(env('WB_SERVICE_PORT'))

const withProbe = async (fn, { home = makeHome(), keepHome = false } = {}) => {
  const probe = Probe.start(PROBE, { env: home.env })
  try {
    await probe.waitEvent('loaded')
    await fn(probe, home)
  } finally {
    await probe.close()
    if (!keepHome) home.remove()
  }
}

const compact = [
  ['window.unmaximize', {}],
  ['window.setMinSize', { width: 800, height: 600 }],
  ['window.setSize', { width: 800, height: 600 }],
  ['window.setResizable', { value: false }],
  ['window.setMaximizable', { value: false }],
  ['window.center', {}],
]
const workspace = [
  ['window.setResizable', { value: true }],
  ['window.setMaximizable', { value: true }],
  ['window.setMinSize', { width: 1152, height: 720 }],
  ['window.maximize', {}],
]
const apply = async (probe, sequence) => {
  for (const [cmd, args] of sequence) {
    const reply = await probe.invoke(cmd, args)
    assert.ok(reply.ok, `${cmd} failed: ${reply.error}`)
  }
}

const centred = (w) =>
  Math.abs(w.x + w.width / 2 - (w.workArea.x + w.workArea.width / 2)) <= 2 &&
  Math.abs(w.y + 300 - (w.workArea.y + w.workArea.height / 2)) <= 40
const compactSettled = (r) => r.mapped && !r.maximized && r.width === 800 && r.height === 600 && centred(r)

const assertCompactCentred = (w, step) => {
  assert.equal(w.width, 800, `${step}: width`)
  assert.equal(w.height, 600, `${step}: height`)
  assert.equal(w.resizable, false, `${step}: resizable`)
  assert.equal(w.maximized, false, `${step}: maximized`)
  const area = w.workArea
  const centreX = w.x + w.width / 2
  assert.ok(Math.abs(centreX - (area.x + area.width / 2)) <= 2, `${step}: not centred horizontally: ${JSON.stringify(w)}`)
  assert.ok(Math.abs(w.y + 300 - (area.y + area.height / 2)) <= 40, `${step}: not centred vertically: ${JSON.stringify(w)}`)
}

test('the window opens hidden on the embedded entry page, and deep routes serve it too', async () => {
  const index = readFileSync(join(env('WB_DIST_DIR'), 'index.html'), 'utf8')
  await withProbe(async (probe) => {
    const loaded = await probe.waitEvent('loaded')
    assert.equal(loaded.uri, 'app://localhost/index.html')
    const w = await probe.window()
    assert.equal(w.mapped, false, 'the window must stay hidden until the page shows it')
    assert.equal(w.title, '澄星号商工作台')
    assert.equal(await probe.js(`return await (await fetch('/index.html')).text()`), index)
    assert.equal(await probe.js(`return document.title`), '澄星号商工作台')

    const before = probe.events.length
    await probe.js(`location.assign('/select-workspace'); return null`)
    await probe.waitEvent('loaded', { after: before, where: (e) => e.uri.endsWith('/select-workspace') })
    assert.equal(await probe.js(`return document.documentElement.outerHTML.includes('<div id="app"')`), index.includes('<div id="app"'))
    assert.equal(await probe.js(`return await (await fetch(location.href)).text()`), index)
    assert.equal(await probe.js(`return (await fetch('/assets/nothing-here.js')).status`), 200)

    await probe.invoke('window.show')
    assert.equal((await probe.waitWindow((r) => r.mapped)).mapped, true)
  })
})

test('the host marker and OS record exist at document start and cannot be replaced', async () => {
  await withProbe(async (probe) => {
    const result = await probe.js(`
      'use strict';
      const attempts = []
      try { window.__CX_HOST__ = {} } catch (e) { attempts.push('host') }
      try { window.__CX_OS__ = { platform: 'macos' } } catch (e) { attempts.push('os') }
      try { window.__CX_OS__.platform = 'macos' } catch (e) { attempts.push('field') }
      try { delete window.__CX_OS__ } catch (e) { attempts.push('delete') }
      return { attempts, os: window.__CX_OS__, label: window.__CX_HOST__.windowLabel,
               platform: document.body && document.body.getAttribute('data-platform') }`)
    assert.deepEqual(result.attempts, ['host', 'os', 'field', 'delete'])
    assert.deepEqual(Object.keys(result.os).sort(), ['arch', 'eol', 'exe_extension', 'family', 'os_type', 'platform', 'version'])
    assert.equal(result.os.platform, 'linux')
    assert.equal(result.os.eol, '\n')
    assert.equal(result.label, 'main')
  })
})

test('window modes: compact 800 × 600 fixed and centred, workspace maximized with a 1152 × 720 minimum, and back', async () => {
  await withProbe(async (probe) => {
    await probe.clientSettled()
    await apply(probe, compact)
    await probe.invoke('window.show')
    assertCompactCentred(await probe.waitWindow(compactSettled), 'login')
    assert.equal((await probe.invoke('window.toggleMaximize')).ok, true)
    await sleep(300)
    assert.equal((await probe.window()).maximized, false, 'compact mode cannot be maximized')

    await apply(probe, workspace)
    let w = await probe.waitWindow((r) => r.maximized && r.width === r.workArea.width)
    assert.equal(w.maximized, true, 'signed in: maximized')
    assert.equal(w.resizable, true)
    assert.equal(w.width, w.workArea.width)

    // The minimum holds: unmaximized and asked for less, the window stays at 1152 × 720.
    await probe.invoke('window.unmaximize')
    await probe.waitWindow((r) => !r.maximized)
    await probe.invoke('window.setSize', { width: 640, height: 480 })
    // Unmaximized, the window first returns to its earlier 800 × 600 until the window manager applies the minimum.
    w = await probe.waitWindow((r) => !r.maximized && r.width >= 1152 && r.height >= 720, { timeout: 3000 })
    assert.ok(w.width >= 1152 && w.height >= 720, `below the minimum: ${JSON.stringify(w)}`)
    await probe.invoke('window.maximize')
    await probe.waitWindow((r) => r.maximized)

    await apply(probe, compact)
    assertCompactCentred(await probe.waitWindow(compactSettled), 'signed out')
  })
})

test('links: a _blank https link goes to the opener and the page stays; modifier rules', async () => {
  await withProbe(async (probe) => {
    const settled = await probe.clientSettled()
    const start = await probe.js(`return location.href`)
    const click = (href, { target = '', ...keys } = {}) =>
      probe.js(`
        const a = document.createElement('a')
        a.href = ${JSON.stringify(href)}
        if (${JSON.stringify(target)}) a.target = ${JSON.stringify(target)}
        a.textContent = 'link'
        document.body.appendChild(a)
        const e = new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, button: 0 }, ${JSON.stringify(keys)}))
        a.dispatchEvent(e)
        a.remove()
        await new Promise((r) => setTimeout(r, 300))
        return { intercepted: e.defaultPrevented, href: location.href }`)
    const openedSince = (n) => probe.events.slice(n).filter((e) => e.type === 'opened').map((e) => e.url)

    const cases = [
      { href: 'https://example.com/help', opts: { target: '_blank' }, opened: true },
      { href: 'https://example.com/help', opts: { target: '_blank', metaKey: true }, opened: false },
      { href: 'https://example.com/help', opts: { target: '_blank', altKey: true }, opened: false },
      { href: 'https://example.com/ctrl', opts: { ctrlKey: true }, opened: true },
      { href: 'mailto:support@example.com', opts: { shiftKey: true }, opened: true },
      { href: 'tel:+861012345', opts: { target: '_blank' }, opened: true },
      { href: 'app://localhost/login', opts: { target: '_blank' }, opened: false },
      { href: 'javascript:void(0)', opts: { target: '_blank' }, opened: false },
      { href: 'vivavor://open', opts: { target: '_blank' }, opened: false },
    ]
    for (const c of cases) {
      const n = probe.events.length
      const r = await click(c.href, c.opts)
      assert.equal(r.href, start, `${c.href} ${JSON.stringify(c.opts)}: the page moved`)
      assert.equal(r.intercepted, c.opened, `${c.href} ${JSON.stringify(c.opts)}: interception`)
      assert.deepEqual(openedSince(n), c.opened ? [new URL(c.href).href] : [], `${c.href} ${JSON.stringify(c.opts)}`)
    }

    // The document's base target counts as the link's target.
    const n = probe.events.length
    await probe.js(`const b = document.createElement('base'); b.target = '_blank'; document.head.appendChild(b); return null`)
    await click('https://example.com/base')
    assert.deepEqual(openedSince(n), ['https://example.com/base'])
    const after = await probe.window()
    assert.deepEqual([after.mapped, after.width, after.height], [settled.mapped, settled.width, settled.height], 'a link changed the window')
  })
})

test('the page reaches the real service through the host', async (t) => {
  const bin = env('WB_SERVICE_BIN')
  if (!existsSync(bin)) return t.skip(`${bin} is not built`)
  const data = mkdtempSync(join(tmpdir(), 'wb-service-'))
  const service = spawn(bin, ['--listen', `127.0.0.1:${SERVICE_PORT}`, '--data', data], { stdio: ['ignore', 'pipe', 'pipe'] })
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the service did not start')), 20000)
      let out = ''
      service.stdout.on('data', (chunk) => {
        out += chunk
        if (out.includes('服务已启动')) clearTimeout(timer), resolve()
      })
      service.on('exit', (code) => reject(new Error(`the service exited with ${code}`)))
    })
    await withProbe(async (probe) => {
      const status = await probe.js(`const r = await fetch('/api/v1/auth/status'); return { status: r.status, body: await r.json() }`)
      assert.equal(status.status, 200)
      assert.equal(typeof status.body, 'object')
      const missing = await probe.js(`const r = await fetch('/api/v1/no-such-thing?x=1'); return { status: r.status, body: await r.json() }`)
      assert.equal(missing.status, 404)
      assert.ok(missing.body.code && missing.body.requestId, JSON.stringify(missing.body))
      assert.match(missing.body.message, /[\u4e00-\u9fff]/)
    })
  } finally {
    service.kill()
    rmSync(data, { recursive: true, force: true })
  }
})

// A recording stand-in for the service where the exact bytes on the wire matter.
const recordingService = async (handler) => {
  const seen = []
  const server = createServer((req, res) => {
    let body = ''
    req.on('data', (c) => (body += c))
    req.on('end', () => {
      seen.push({ method: req.method, url: req.url, headers: req.headers, body })
      handler(req, res, body)
    })
  })
  await new Promise((resolve) => server.listen(SERVICE_PORT, '127.0.0.1', resolve))
  return { seen, close: () => new Promise((resolve) => server.close(resolve)) }
}

test('forwarding passes method, query, body and headers; the session cookie lives in the host across a restart', async () => {
  const service = await recordingService((req, res) => {
    const headers = { 'Content-Type': 'application/json; charset=utf-8', 'X-Request-Id': 'r-1' }
    if (req.url.startsWith('/api/v1/auth/login')) headers['Set-Cookie'] = 'sid=s3cr3t; Max-Age=3600; Path=/api/v1; HttpOnly; SameSite=Strict'
    res.writeHead(req.url.includes('fail') ? 422 : 200, headers)
    res.end(JSON.stringify({ ok: true, path: req.url, cookie: req.headers.cookie ?? null }))
  })
  const home = makeHome()
  try {
    await withProbe(
      async (probe) => {
        const login = await probe.js(`
          const r = await fetch('/api/v1/auth/login?from=%E7%99%BB%E5%BD%95', { method: 'POST',
            headers: { 'Content-Type': 'application/jose', 'Idempotency-Key': 'k-1', 'Accept': 'application/json' },
            body: 'eyJhbGciOi.x.y.z.w' })
          return { status: r.status, setCookie: r.headers.get('set-cookie'), requestId: r.headers.get('x-request-id'),
                   body: await r.json(), cookie: document.cookie }`)
        assert.equal(login.status, 200)
        assert.equal(login.setCookie, null)
        assert.equal(login.cookie, '')
        assert.equal(login.requestId, 'r-1')
        const sent = service.seen.find((r) => r.url.startsWith('/api/v1/auth/login?from='))
        assert.ok(sent, 'the login request did not reach the service')
        assert.equal(sent.method, 'POST')
        assert.equal(sent.url, '/api/v1/auth/login?from=%E7%99%BB%E5%BD%95')
        assert.equal(sent.body, 'eyJhbGciOi.x.y.z.w')
        assert.equal(sent.headers['content-type'], 'application/jose')
        assert.equal(sent.headers['idempotency-key'], 'k-1')
        assert.equal(sent.headers.cookie, undefined)

        const next = await probe.js(`return await (await fetch('/api/v1/auth/status')).json()`)
        assert.equal(next.cookie, 'sid=s3cr3t')
        const failed = await probe.js(`const r = await fetch('/api/v1/fail', { method: 'PATCH', body: '{}' }); return r.status`)
        assert.equal(failed, 422)
        assert.equal(service.seen.find((r) => r.url === '/api/v1/fail')?.method, 'PATCH')

        // Restart through the bridge: the process starts again in place, signs straight back in and keeps the
        // page's local storage.
        await probe.js(`localStorage.setItem('workbench.test.remembered', '记住的账号'); return null`)
        const before = probe.events.length
        await probe.js(`setTimeout(() => window.__CX_HOST__.invoke('process.restart'), 100); return null`)
        await probe.waitEvent('window', { after: before })
        await probe.waitEvent('loaded', { after: before })
        const after = await probe.js(`return await (await fetch('/api/v1/auth/status')).json()`)
        assert.equal(after.cookie, 'sid=s3cr3t', 'the session did not survive the restart')
        assert.equal(await probe.js(`return localStorage.getItem('workbench.test.remembered')`), '记住的账号')
      },
      { home, keepHome: true },
    )
    await service.close()
    // No answer from the service: the page's request fails (the client shows its connection error).
    await withProbe(async (probe) => {
      const r = await probe.js(`try { await fetch('/api/v1/auth/status'); return 'answered' } catch (e) { return e.name }`)
      assert.equal(r, 'TypeError')
    })
  } finally {
    await service.close().catch(() => {})
    home.remove()
  }
})

test('downloads started by the page land in the downloads folder without overwriting', async () => {
  await withProbe(async (probe, home) => {
    const save = () =>
      probe.js(`
        const a = document.createElement('a')
        a.href = URL.createObjectURL(new Blob(['编号,价格\\n1,2.00\\n'], { type: 'text/csv' }))
        a.download = '../库存导出.csv'
        document.body.appendChild(a)
        a.click()
        a.remove()
        return null`)
    const folder = join(home.home, 'Downloads')
    const waitFiles = async (n) => {
      for (let i = 0; i < 100 && readdirSync(folder).filter((f) => f.endsWith('.csv')).length < n; i++) await sleep(100)
      return readdirSync(folder).filter((f) => f.endsWith('.csv')).sort()
    }
    await save()
    assert.deepEqual(await waitFiles(1), ['库存导出.csv'])
    await save()
    assert.deepEqual(await waitFiles(2), ['库存导出 (1).csv', '库存导出.csv'])
    assert.equal(readFileSync(join(folder, '库存导出.csv'), 'utf8'), '编号,价格\n1,2.00\n')
  })
})

test('drag handles: a press on a marked element moves the window, a double click toggles maximize', async () => {
  await withProbe(async (probe) => {
    await probe.clientSettled()
    await probe.invoke('window.unmaximize')
    await probe.waitWindow((r) => !r.maximized)
    await apply(probe, workspace.slice(0, 3))
    await probe.invoke('window.setSize', { width: 900, height: 600 })
    await probe.invoke('window.show')
    await probe.waitWindow((r) => r.mapped && r.width === 900)
    await probe.js(`
      document.body.innerHTML = ''
      document.body.style.margin = '0'
      const bar = document.createElement('div')
      bar.setAttribute('data-drag-region', '')
      bar.style.cssText = 'position:fixed;top:0;left:0;right:0;height:60px;background:#ddd'
      const inner = document.createElement('span')
      inner.textContent = '标题'
      inner.style.cssText = 'position:absolute;left:300px;top:10px;width:100px;height:40px'
      const button = document.createElement('button')
      button.textContent = '按钮'
      button.setAttribute('data-drag-region', '')
      button.style.cssText = 'position:absolute;left:500px;top:10px;width:100px;height:40px'
      bar.append(inner, button)
      document.body.appendChild(bar)
      return null`)
    const dblclick = (selector) =>
      probe.js(`document.querySelector(${JSON.stringify(selector)}).dispatchEvent(new MouseEvent('dblclick', { bubbles: true, button: 0, detail: 2 })); await new Promise((r) => setTimeout(r, 400)); return null`)
    await dblclick('[data-drag-region] span')
    assert.equal((await probe.window()).maximized, false, 'a double click on a child of the handle toggled')
    await dblclick('button')
    assert.equal((await probe.window()).maximized, false, 'a double click on a button toggled')
    await dblclick('div[data-drag-region]')
    assert.equal((await probe.waitWindow((r) => r.maximized)).maximized, true)
    await dblclick('div[data-drag-region]')
    assert.equal((await probe.waitWindow((r) => !r.maximized)).maximized, false)

    // A real press and move on the handle drags the window along.
    const start = await probe.waitWindow((r) => !r.maximized && r.width === 900)
    const xdo = (...args) => execFileSync('xdotool', args.map(String))
    // Screen coordinates: 150 px in, just below the title bar and inside the 60 px handle.
    const [x0, y0] = [start.x + 150, start.y + 50]
    xdo('mousemove', x0, y0)
    xdo('mousedown', 1)
    for (let step = 1; step <= 5; step++) {
      xdo('mousemove', x0 + step * 20, y0 + step * 10)
      await sleep(50)
    }
    xdo('mouseup', 1)
    const moved = await probe.waitWindow((r) => r.x !== start.x || r.y !== start.y, { timeout: 3000 })
    assert.ok(Math.abs(moved.x - start.x - 100) <= 30 && Math.abs(moved.y - start.y - 50) <= 30, `window moved from ${start.x},${start.y} to ${moved.x},${moved.y}`)
  })
})

// Accelerated compositing is off because a page laid out in a never-mapped window stayed blank once shown later
// (WebKitGTK 2.50 under Xvfb with software GL). The client shows the window itself soon after loading, so the
// probe holds its request back here and the test shows the window 2 s after the page has settled.
test('a window shown well after the page loaded draws the page', async () => {
  // Just enough of a service for the client to settle on its sign-in page.
  const service = await recordingService((req, res) => {
    const signedOut = req.url.startsWith('/api/v1/auth/me') || req.url.startsWith('/api/v1/auth/workspaces')
    res.writeHead(signedOut ? 401 : 200, { 'Content-Type': 'application/json; charset=utf-8' })
    res.end(JSON.stringify(signedOut ? { code: 'UNAUTHENTICATED', message: '请先登录', requestId: 'r' } : {}))
  })
  const home = makeHome()
  const probe = Probe.start(PROBE, { env: { ...home.env, WB_PROBE_HOLD_SHOW: '1' } })
  try {
    await probe.waitEvent('loaded')
    const mode = await probe.js(`
      for (let i = 0; i < 80 && !document.documentElement.dataset.windowMode; i++) await new Promise((r) => setTimeout(r, 100))
      return document.documentElement.dataset.windowMode || null`)
    assert.equal(mode, 'compact', 'the client did not apply its window mode')
    assert.equal((await probe.window()).mapped, false, 'the page showed the window although the probe held it back')
    await sleep(2000)
    await probe.show()
    const w = await probe.waitWindow((r) => r.mapped)
    await sleep(1000)
    // Count the colours inside the window below its title bar: a blank view has one or two.
    const crop = `${w.width}x${w.height - 40}+${w.x}+${w.y + 40}`
    const colours = Number(execFileSync('sh', ['-c', `import -window root -crop ${crop} png:- | convert - -format %k info:`]).toString())
    assert.ok(colours > 8, `the window shows ${colours} colours: the page was not drawn`)
  } finally {
    await probe.close()
    home.remove()
    await service.close()
  }
})

test('the shipped executable starts and opens its hidden main window', async () => {
  const home = makeHome()
  const host = spawn(env('WB_HOST'), [], { env: { ...process.env, ...home.env, LANG: 'C.UTF-8' }, stdio: 'ignore' })
  try {
    let windows = ''
    for (let i = 0; i < 100 && !windows; i++) {
      await sleep(100)
      try {
        windows = execFileSync('xdotool', ['search', '--pid', String(host.pid), '--name', '澄星号商工作台']).toString().trim()
      } catch {
        // not there yet
      }
    }
    assert.ok(windows, 'no window titled 澄星号商工作台')
    assert.equal(host.exitCode, null, 'the host exited')
    const state = execFileSync('xwininfo', ['-id', windows.split('\n')[0]]).toString()
    assert.ok(state.includes('IsUnMapped') || state.includes('IsViewable'), state)
  } finally {
    host.kill()
    home.remove()
  }
})

// The client in the embedded table drives the window itself. Skipped while the built client does not carry the
// host integration yet (it marks the body with the host's platform when it does).
test('the client sizes and shows the window: compact on /login, maximized once signed in, compact again after signing out', async (t) => {
  const bin = env('WB_SERVICE_BIN')
  if (!existsSync(bin)) return t.skip(`${bin} is not built`)
  const data = mkdtempSync(join(tmpdir(), 'wb-service-'))
  const service = spawn(bin, ['--listen', `127.0.0.1:${SERVICE_PORT}`, '--data', data], { stdio: ['ignore', 'pipe', 'pipe'] })
  try {
    const credentials = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the service did not start')), 20000)
      let out = ''
      service.stdout.on('data', (chunk) => {
        out += chunk
        const match = /超级管理员初始账号：(\S+) 初始密码：(\S+)/.exec(out)
        if (match && out.includes('服务已启动')) clearTimeout(timer), resolve({ username: match[1], password: match[2] })
      })
    })
    await withProbe(async (probe) => {
      // One timer, not a chain: a hidden page runs chained timers at most once a second.
      const platform = await probe.js(`
        if (!document.body.hasAttribute('data-platform'))
          await new Promise((resolve) => {
            new MutationObserver(resolve).observe(document.body, { attributes: true, attributeFilter: ['data-platform'] })
            setTimeout(resolve, 3000)
          })
        return document.body.getAttribute('data-platform')`)
      if (platform !== 'linux')
        return t.skip('the built client does not install the host integration yet')
      const shown = await probe.waitEvent('shown', { timeout: 3500 })
      assert.ok(shown.ms <= 3500, `shown after ${shown.ms} ms`)
      assert.equal(await probe.js(`return location.pathname`), '/login')
      assertCompactCentred(await probe.waitWindow(compactSettled), 'login')

      // The window shows while the page still checks the service; the form follows once the service answered.
      await probe.js(`
        for (let i = 0; i < 100 && !document.getElementById('login-username'); i++) await new Promise((r) => setTimeout(r, 50))
        const set = (id, value) => {
          const input = document.getElementById(id)
          input.value = value
          input.dispatchEvent(new Event('input', { bubbles: true }))
        }
        set('login-username', ${JSON.stringify(credentials.username)})
        set('login-password', ${JSON.stringify(credentials.password)})
        document.querySelector('form[aria-label="登录"] button[type="submit"]').click()
        return null`)
      const signedIn = await probe.waitWindow((r) => r.maximized && r.width === r.workArea.width, { timeout: 10000 })
      assert.equal(signedIn.maximized, true, `not maximized after signing in: ${JSON.stringify(signedIn)}`)
      assert.notEqual(await probe.js(`return location.pathname`), '/login')
      assert.deepEqual((await probe.invoke('window.isResizable')).value, true)

      const before = probe.events.length
      await probe.js(`await fetch('/api/v1/auth/logout', { method: 'POST' }); location.assign('/login'); return null`)
      await probe.waitEvent('loaded', { after: before })
      assertCompactCentred(await probe.waitWindow(compactSettled, { timeout: 8000 }), 'signed out')
    })
  } finally {
    service.kill()
    rmSync(data, { recursive: true, force: true })
  }
})
