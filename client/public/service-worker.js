// Keeps the client's own files at hand in a browser, so that a page reloaded while the service is away still
// starts, shows that the service cannot be reached and reconnects by itself once it is back, as the desktop host
// does with its built-in files. The API is never touched here: its answers always come from the service.
//
// Pages: from the service when it answers (the copy kept is refreshed each time), else the kept copy.
// /assets/: named by their content, so a kept file is always right; kept when first fetched. A page that differs
// from the kept one belongs to a new build: the kept assets of the old one are dropped then, so the store never
// holds more than about one build.
const SHELL = 'workbench-shell-v1'
const ASSETS = 'workbench-assets-v1'
const SHELL_KEY = '/index.html'

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(SHELL)
      .then((cache) => cache.add(SHELL_KEY))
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
  const fresh = await response.clone().text()
  if (kept && (await kept.text()) !== fresh) await caches.delete(ASSETS)
  await cache.put(SHELL_KEY, new Response(fresh, { headers: { 'Content-Type': 'text/html; charset=utf-8' } }))
}

async function page(request) {
  try {
    const response = await fetch(request)
    const type = response.headers.get('Content-Type') ?? ''
    if (response.ok && type.startsWith('text/html')) await keepShell(response)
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
  if (response.ok) await cache.put(request, response.clone())
  return response
}

self.addEventListener('fetch', (event) => {
  const { request } = event
  if (request.method !== 'GET') return
  const url = new URL(request.url)
  if (url.origin !== self.location.origin || url.pathname.startsWith('/api/')) return
  if (request.mode === 'navigate') event.respondWith(page(request))
  else if (url.pathname.startsWith('/assets/')) event.respondWith(asset(request))
})
