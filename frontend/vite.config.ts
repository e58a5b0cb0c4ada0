import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// The shell embeds dist/ and serves it from memory, so the output is kept to the
// files the asset table expects: one entry page, one script bundle and one style
// sheet, with every image and font emitted as its own file (never inlined).
export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: {
    alias: {
      "@": fileURLToPath(new URL("./src", import.meta.url)),
      "@injected": fileURLToPath(new URL("./injected", import.meta.url)),
    },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // One bundle on purpose: it is embedded and read from memory, never fetched.
    chunkSizeWarningLimit: 1280,
    // The preload polyfill would be an inline script in the entry page.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: { codeSplitting: false },
    },
  },
});
