import { defineConfig } from 'vitest/config';

export default defineConfig({
  base: '/',
  build: {
    outDir: 'dist',
    // Fonts, the logo and the player's module must stay real files under
    // /assets/ so the shell can serve them and the font faces load lazily.
    assetsInlineLimit: 0,
    sourcemap: false,
    chunkSizeWarningLimit: 1024,
    // The web engine preloads modules itself.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      // The page, and the logo animation's document that the splash frames,
      // so the player's runtime is loaded for the splash only.
      input: { index: 'index.html', splash: 'splash.html' },
      onwarn(warning, warn) {
        // The toolkit marks its modules for server rendering, which this page has none of.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') {
          return;
        }
        warn(warning);
      },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./src/testing/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}', 'scripts/**/*.test.mjs'],
    css: false,
    restoreMocks: true,
    // The shared machines are slow; a user-event walk through a dialog can take seconds.
    testTimeout: 30_000,
  },
});
