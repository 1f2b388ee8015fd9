// Link interception: a primary click without Command or Alt on a link that opens elsewhere (target "_blank",
// its own or the document's base target) or with Ctrl/Shift held goes to the system's handler when the link is
// http, https, mailto or tel. Everything else is left to the page.
(() => {
  const SCHEMES = ['http:', 'https:', 'mailto:', 'tel:']
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement
    const link = start ? start.closest('a') : null
    if (!link) return
    const href = link instanceof HTMLAnchorElement ? link.href : link.getAttribute('href') || link.getAttribute('xlink:href')
    if (!href) return
    const base = document.querySelector('base[target]')
    const target = link.getAttribute('target') || (base ? base.getAttribute('target') : '') || ''
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return
    let url
    try {
      url = new URL(href, document.baseURI)
    } catch {
      return
    }
    if (!SCHEMES.includes(url.protocol)) return
    event.preventDefault()
    const host = window.__CX_HOST__
    if (host) host.invoke('opener.openUrl', { url: url.href }).catch(() => {})
  })
})()
