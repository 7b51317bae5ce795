import { defineConfig } from 'vitest/config';

export default defineConfig({
  base: '/',
  build: {
    outDir: 'dist',
    // Fonts, the logo and the player's module must stay real files under
    // /assets/ so the shell can serve them and the font faces load lazily.
    assetsInlineLimit: 0,
    sourcemap: false,
    // One module script by design; the player's runtime alone is most of it.
    chunkSizeWarningLimit: 1024,
    rolldownOptions: {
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
