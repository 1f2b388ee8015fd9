// Exposes the client's own API client to the browser test: signing in sends a JWE made in this page.
import { z } from 'zod'
import { api } from '@/core/api'
import type { CoreTestPage } from './globals'

const page: CoreTestPage = {
  environment: () => ({ secure: window.isSecureContext, webCrypto: typeof globalThis.crypto?.subtle === 'object' }),
  async signIn(username, password) {
    await api.encryptedPost(
      '/auth/login',
      { username, password, rememberAccount: false, client: 'web' },
      { ignoreToast: true },
    )
    const me = await api.get('/auth/me', { ignoreToast: true, read: z.object({ username: z.string() }) })
    return me.username
  },
}
window.coreTest = page
document.body.dataset.ready = 'true'
