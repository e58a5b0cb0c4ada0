import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

// The bridge script runs before any page script, injected by the native side as
// one classic script; it must not leave any global behind beyond the ones it
// defines on purpose, hence an IIFE without a name.
export default defineConfig({
  publicDir: false,
  build: {
    outDir: "dist-injected",
    emptyOutDir: true,
    target: "es2022",
    lib: {
      entry: fileURLToPath(new URL("./injected/bridge.ts", import.meta.url)),
      formats: ["iife"],
      // Required for an IIFE; the entry exports nothing, so no such global is made.
      name: "tolviBridge",
      fileName: () => "bridge.js",
    },
  },
});
