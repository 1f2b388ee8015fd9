// In a browser, the client's files are kept by a service worker (client/public/service-worker.js) so that a page
// opened while the service is away still starts and reconnects by itself. The desktop host has them built in and
// registers nothing; neither does the development server.
export interface OfflineShellOptions {
  navigator?: Pick<Navigator, 'serviceWorker'>
  secure?: boolean
  production?: boolean
}

export const SERVICE_WORKER_URL = '/service-worker.js'

/** Registers the worker where one can run; resolves false where it cannot (or registration fails). */
export async function keepClientFiles(options: OfflineShellOptions = {}): Promise<boolean> {
  const nav = options.navigator ?? (typeof navigator === 'undefined' ? undefined : navigator)
  const secure = options.secure ?? (typeof isSecureContext === 'boolean' && isSecureContext)
  const production = options.production ?? import.meta.env.PROD
  if (!production || !secure || !nav?.serviceWorker) return false
  try {
    await nav.serviceWorker.register(SERVICE_WORKER_URL, { scope: '/' })
    return true
  } catch {
    return false
  }
}
