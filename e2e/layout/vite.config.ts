// The test-only application for the layout's browser tests: the real client with stand-in pages for the menu
// pages that have not been written yet.
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import tailwindcss from '@tailwindcss/vite'

export default defineConfig({
  root: fileURLToPath(new URL('./page', import.meta.url)),
  plugins: [vue(), tailwindcss()],
  resolve: { alias: { '@': fileURLToPath(new URL('../../client', import.meta.url)) } },
  // A cache of its own, so that other Vite servers started by other test files never invalidate its bundles.
  cacheDir: fileURLToPath(new URL('../../build/vite-cache/layout-e2e', import.meta.url)),
  optimizeDeps: {
    entries: ['./main.ts'],
    include: [
      'vue',
      'vue-router',
      'pinia',
      'reka-ui',
      'lucide-vue-next',
      'vue-sonner',
      'pinyin-pro',
      'jose',
      '@vueuse/core',
    ],
  },
  server: { fs: { allow: [fileURLToPath(new URL('../..', import.meta.url))] }, warmup: { clientFiles: ['./main.ts'] } },
  logLevel: 'warn',
  clearScreen: false,
})
