import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fontManifest } from './vite-font-manifest';

const messages = fileURLToPath(new URL('../core/i18n/messages', import.meta.url));

export default defineConfig({
  plugins: [react(), fontManifest()],
  resolve: { alias: { '@messages': messages } },
  server: { port: 5173, strictPort: true, fs: { allow: ['..'] } },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    sourcemap: true,
    emptyOutDir: true,
    // Everything ships inside the executable; no need to warn about chunk sizes.
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
