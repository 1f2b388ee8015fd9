// The operating-system record, read-only for the page. The host puts the values in place of the marker below.
Object.defineProperty(window, '__CX_OS__', {
  value: Object.freeze(__CX_OS_RECORD__),
  writable: false,
  configurable: false,
  enumerable: false,
})
