import { fileURLToPath } from "node:url";
import { defineConfig, mergeConfig } from "vite";
import page from "./vite.config";

// The browser tests' page that shows one settings section on its own; built
// like the embedded page, but never embedded.
export default mergeConfig(
  page,
  defineConfig({
    root: fileURLToPath(new URL("./test/section-host", import.meta.url)),
    build: { outDir: fileURLToPath(new URL("./dist-section-host", import.meta.url)) },
  }),
);
