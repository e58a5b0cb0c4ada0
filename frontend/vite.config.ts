import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// The shell embeds dist/ and serves it from memory: one entry page, a small entry
// script with a chunk for each window's view (and for what a view fetches only
// when it needs it), one style sheet, and every image and font as its own file
// (never inlined). Each of the four pages stays loaded all day, so each should
// hold only the code it runs.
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
    // Chunks are read from memory, so preloading them gains nothing; the preload
    // polyfill would also be an inline script in the entry page.
    modulePreload: false,
  },
});
