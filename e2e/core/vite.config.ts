// The test-only page of the client foundation's browser tests, served by Vite in front of a real service.
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

export const INSECURE_HOST = 'workbench.test'

export default defineConfig({
  root: fileURLToPath(new URL('./page', import.meta.url)),
  plugins: [vue()],
  resolve: { alias: { '@': fileURLToPath(new URL('../../client', import.meta.url)) } },
  server: { fs: { allow: [fileURLToPath(new URL('../..', import.meta.url))] }, allowedHosts: [INSECURE_HOST] },
  // Both encryption paths are loaded on demand; bundling them up front keeps the dev server from re-optimising
  // (and reloading the page) in the middle of a test.
  optimizeDeps: { include: ['jose', 'node-forge'] },
  logLevel: 'warn',
  clearScreen: false,
})
