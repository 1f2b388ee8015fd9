// The test-only page that mounts the table, filter and saved-view components; built only for the browser test.
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import tailwindcss from '@tailwindcss/vite'

export default defineConfig({
  root: fileURLToPath(new URL('./page', import.meta.url)),
  plugins: [vue(), tailwindcss()],
  resolve: { alias: { '@': fileURLToPath(new URL('../../client', import.meta.url)) } },
  server: {
    fs: { allow: [fileURLToPath(new URL('../..', import.meta.url))] },
    // Transform the page before the browser asks, so the first load does not race the dependency scan.
    warmup: { clientFiles: ['./main.ts'] },
  },
  logLevel: 'warn',
  clearScreen: false,
})
