// Measures the JavaScript that the sign-in page loads: opens /login of the production build in chromium, records
// every script the page fetched, and prints each file's size raw and after brotli (quality 11), then the total.
import { existsSync, readFileSync, statSync } from 'node:fs'
import { createServer } from 'node:http'
import { extname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'
import { brotliCompressSync, constants } from 'node:zlib'
import { chromium } from 'playwright-core'

const root = fileURLToPath(new URL('..', import.meta.url))
const dist = join(root, 'dist')
const budget = 200 * 1024
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' }

if (!existsSync(join(dist, 'index.html'))) {
  console.error('client-size: dist/ has no build; run `npm run build` first')
  process.exit(2)
}

// The built pages with the history fallback; API calls get a 404 (the size does not depend on them).
const server = createServer((request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname))
  const file = join(dist, path)
  if (path.startsWith('/api/')) {
    response.writeHead(404, { 'Content-Type': 'application/json' }).end('{}')
  } else if (file.startsWith(dist) && existsSync(file) && statSync(file).isFile()) {
    response
      .writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' })
      .end(readFileSync(file))
  } else {
    response.writeHead(200, { 'Content-Type': 'text/html' }).end(readFileSync(join(dist, 'index.html')))
  }
})
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
const origin = `http://127.0.0.1:${server.address().port}`

const executablePath =
  process.env.CHROMIUM_PATH ??
  (existsSync('/usr/lib/chromium/chromium') ? '/usr/lib/chromium/chromium' : '/usr/bin/chromium')
const browser = await chromium.launch({ executablePath, args: ['--disable-background-networking', '--no-first-run'] })
const scripts = new Set()
try {
  const page = await browser.newPage()
  page.on('response', (answer) => {
    const url = new URL(answer.url())
    if (url.origin === origin && answer.request().resourceType() === 'script') scripts.add(url.pathname)
  })
  await page.goto(`${origin}/login`, { waitUntil: 'networkidle' })
} finally {
  await browser.close()
  server.close()
}

let raw = 0
let compressed = 0
const rows = [...scripts].sort().map((path) => {
  const bytes = readFileSync(join(dist, path))
  const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length
  raw += bytes.length
  compressed += brotli
  return `  ${path.padEnd(48)} ${(bytes.length / 1024).toFixed(1).padStart(8)} KB raw ${(brotli / 1024).toFixed(1).padStart(8)} KB brotli`
})
console.log(`JavaScript loaded by /login (${scripts.size} files):`)
for (const row of rows) console.log(row)
console.log(
  `total: ${(raw / 1024).toFixed(1)} KB raw, ${(compressed / 1024).toFixed(1)} KB brotli (aim < ${budget / 1024} KB)`,
)
console.log(`client-size: ${compressed} bytes brotli`)
