// Keeps the client's own files at hand in a browser, so that a page reloaded while the service is away still
// starts, shows that the service cannot be reached and reconnects by itself once it is back, as the desktop host
// does with its built-in files. The API is never touched here: its answers always come from the service.
//
// Pages: from the service when it answers (the copy kept is refreshed each time), else the kept copy.
// /assets/: named by their content, so a kept file is always right. The files the page names are kept with it,
// every other one when first fetched. A page that differs from the kept one belongs to a new build: the kept
// assets of the old one are dropped then, so the store never holds more than about one build.
const SHELL = 'workbench-shell-v1'
const ASSETS = 'workbench-assets-v1'
const SHELL_KEY = '/index.html'

// The files the page loads before anything else (its script, module preloads and style sheet).
async function keepAssetsOf(html) {
  const cache = await caches.open(ASSETS)
  const names = [...new Set(html.match(/\/assets\/[^"'\s>]+/g) ?? [])]
  await Promise.all(
    names.map(async (name) => {
      if (await cache.match(name)) return
      const response = await fetch(name).catch(() => null)
      if (response?.ok && !(response.headers.get('Content-Type') ?? '').startsWith('text/html'))
        await cache.put(name, response)
    }),
  )
}

self.addEventListener('install', (event) => {
  event.waitUntil(
    fetch(SHELL_KEY)
      .then((response) => (response.ok ? keepShell(response) : undefined))
      .catch(() => undefined)
      .then(() => self.skipWaiting()),
  )
})

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((n) => n !== SHELL && n !== ASSETS).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  )
})

async function keepShell(response) {
  const cache = await caches.open(SHELL)
  const kept = await cache.match(SHELL_KEY)
  const fresh = await response.text()
  if (kept && (await kept.text()) !== fresh) await caches.delete(ASSETS)
  await cache.put(SHELL_KEY, new Response(fresh, { headers: { 'Content-Type': 'text/html; charset=utf-8' } }))
  await keepAssetsOf(fresh)
}

// The page goes back at once; keeping it (and its files) finishes in the background.
async function page(event) {
  try {
    const response = await fetch(event.request)
    const type = response.headers.get('Content-Type') ?? ''
    if (response.ok && type.startsWith('text/html')) event.waitUntil(keepShell(response.clone()).catch(() => undefined))
    return response
  } catch (error) {
    const kept = await caches.match(SHELL_KEY, { cacheName: SHELL })
    if (kept) return kept
    throw error
  }
}

async function asset(request) {
  const cache = await caches.open(ASSETS)
  const kept = await cache.match(request)
  if (kept) return kept
  const response = await fetch(request)
  // A name the build does not have is answered with the entry page: that is never kept as the file.
  const isPage = (response.headers.get('Content-Type') ?? '').startsWith('text/html')
  if (response.ok && !isPage) await cache.put(request, response.clone())
  return response
}

self.addEventListener('fetch', (event) => {
  const { request } = event
  if (request.method !== 'GET') return
  const url = new URL(request.url)
  if (url.origin !== self.location.origin || url.pathname.startsWith('/api/')) return
  if (request.mode === 'navigate') event.respondWith(page(event))
  else if (url.pathname.startsWith('/assets/')) event.respondWith(asset(request))
})
