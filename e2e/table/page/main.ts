// Mounts the component test page. `window.tablePage.signIn` signs in through the real client (encrypted body),
// so the browser test needs no back door into the service.
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import './style.css'
import { api } from '@/core/api'
import TablePage from './TablePage.vue'

declare global {
  interface Window {
    tablePage: { signIn(username: string, password: string): Promise<void> }
  }
}

window.tablePage = {
  async signIn(username, password) {
    await api.encryptedPost('/auth/login', { username, password, client: 'web' })
  },
}

createApp(TablePage).use(createPinia()).mount('#app')
