import { fileURLToPath, URL } from 'node:url'
import { defineConfig, mergeConfig } from 'vitest/config'
import viteConfig from './vite.config.ts'

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      root: fileURLToPath(new URL('.', import.meta.url)),
      environment: 'happy-dom',
      include: ['client/**/*.test.ts'],
      setupFiles: ['client/core/testing/setup.ts'],
      restoreMocks: true,
      // A guard against a test that hangs, not a speed limit: component tests with an accessibility check take a
      // few seconds on a busy two-core machine.
      testTimeout: 20_000,
    },
  }),
)
