import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import tailwindcss from '@tailwindcss/vite'

// The client lives in client/; the built pages go to <root>/dist, which the service serves and the host embeds.
// In development the service runs on its default port and Vite forwards /api to it.
const serviceUrl = process.env.WORKBENCH_SERVICE_URL ?? 'http://127.0.0.1:8686'

export default defineConfig({
  root: fileURLToPath(new URL('./client', import.meta.url)),
  plugins: [vue(), tailwindcss()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./client', import.meta.url)) },
  },
  build: {
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
  },
  server: { proxy: { '/api': { target: serviceUrl, changeOrigin: false } } },
  preview: { proxy: { '/api': { target: serviceUrl, changeOrigin: false } } },
})
