// Renders one 500-row page of the data table in headless Chromium and prints the time until the rows are painted
// and the time of a header sort, then scrolls through the page and reports the frame times.
// Usage: node bench/table-render.mjs [rows] [runs]
import { existsSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { build, preview } from 'vite'
import vue from '@vitejs/plugin-vue'
import tailwindcss from '@tailwindcss/vite'

const rows = Number(process.argv[2] ?? 500)
const runs = Number(process.argv[3] ?? 7)
const executablePath =
  process.env.CHROMIUM_PATH ??
  (existsSync('/usr/lib/chromium/chromium') ? '/usr/lib/chromium/chromium' : '/usr/bin/chromium')

// Measured on a production build, as users get it; the build goes to a temporary folder, never to dist/.
const outDir = mkdtempSync(join(tmpdir(), 'table-render-'))
const config = {
  configFile: false,
  root: fileURLToPath(new URL('./table-render/page', import.meta.url)),
  plugins: [vue(), tailwindcss()],
  resolve: { alias: { '@': fileURLToPath(new URL('../client', import.meta.url)) } },
  build: { outDir, emptyOutDir: true },
  preview: { host: '127.0.0.1', port: 0 },
  logLevel: 'error',
}
await build(config)
const server = await preview(config)
const url = server.resolvedUrls.local[0]

const browser = await chromium.launch({ executablePath, headless: true })
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } })
  page.on('pageerror', (error) => console.error('page error:', error.message))
  await page.goto(url)
  await page.waitForFunction(() => typeof window.tableBench === 'object')
  // One warm-up round so module compilation and font loading are not counted.
  await page.evaluate((n) => window.tableBench.mount(n), rows)
  await page.evaluate(() => window.tableBench.unmount())

  const paints = []
  const sorts = []
  const frames = []
  let inDocument = 0
  for (let i = 0; i < runs; i++) {
    paints.push(await page.evaluate((n) => window.tableBench.mount(n), rows))
    inDocument = await page.evaluate(() => window.tableBench.rendered())
    sorts.push(await page.evaluate(() => window.tableBench.sort('游戏')))
    frames.push(...(await page.evaluate(() => window.tableBench.scroll(300))))
    await page.evaluate(() => window.tableBench.unmount())
  }
  const fmt = (values) =>
    `median ${median(values).toFixed(1)} ms (min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)})`
  console.log(`table-render: ${rows} rows on one page (${inDocument} in the document), ${runs} runs, ${executablePath}`)
  console.log(`  first paint of the rows: ${fmt(paints)}`)
  console.log(`  sort by a column:        ${fmt(sorts)}`)
  const sorted = [...frames].sort((a, b) => a - b)
  const p95 = sorted[Math.floor(sorted.length * 0.95)]
  console.log(
    `  scrolling 300 px a frame: ${frames.length} frames, ${fmt(frames)}, 95th percentile ${p95.toFixed(1)} ms`,
  )
} finally {
  await browser.close()
  await server.close()
  rmSync(outDir, { recursive: true, force: true })
}
