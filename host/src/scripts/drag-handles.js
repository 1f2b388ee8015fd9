// Window drag handles: a primary-button press on an element that itself carries data-drag-region moves the
// window; a double click toggles maximization. Presses on clickable elements never drag.
(() => {
  const MARK = 'data-drag-region'
  const CLICKABLE =
    'button,a,input,select,textarea,label,summary,option,[role="button"],[role="link"],[role="menuitem"],' +
    '[role="tab"],[role="checkbox"],[role="switch"],[contenteditable=""],[contenteditable="true"]'
  const onHandle = (event) => {
    const target = event.target
    return target instanceof Element && target.hasAttribute(MARK) && !target.closest(CLICKABLE)
  }
  const send = (cmd) => {
    const host = window.__CX_HOST__
    if (host) host.invoke(cmd).catch(() => {})
  }
  document.addEventListener(
    'mousedown',
    (event) => {
      if (event.button !== 0 || event.detail > 1 || !onHandle(event)) return
      send('window.startDragging')
    },
    true,
  )
  document.addEventListener(
    'dblclick',
    (event) => {
      if (event.button !== 0 || !onHandle(event)) return
      send('window.toggleMaximize')
    },
    true,
  )
})()
