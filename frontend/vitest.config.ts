import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

const alias = {
  "@": fileURLToPath(new URL("./src", import.meta.url)),
  "@injected": fileURLToPath(new URL("./injected", import.meta.url)),
};

export default defineConfig({
  plugins: [react()],
  resolve: { alias },
  // The unit tests also read the native side's contract files (../tests/fixtures/contract).
  server: { fs: { allow: [".", "../tests/fixtures/contract"] } },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          environment: "jsdom",
          include: ["src/**/*.test.{ts,tsx}", "injected/**/*.test.ts"],
          setupFiles: ["test/setup.ts"],
          restoreMocks: true,
          // The tests run on fake clocks, so their own time is only the machine's: a loaded
          // machine can take longer than the default 5 s to render and step a view, or than the
          // default 10 s to load a module in a hook (the rolling number's animation library).
          testTimeout: 30_000,
          hookTimeout: 30_000,
        },
      },
      {
        extends: true,
        test: {
          name: "browser",
          environment: "node",
          include: ["browser-tests/**/*.test.ts"],
          testTimeout: 30_000,
          hookTimeout: 60_000,
          // What a test waits for after an action: long enough for a loaded machine, short enough
          // that a check that will never hold fails well inside the test's own time.
          expect: { poll: { timeout: 10_000 } },
          // One Chromium for the whole run; the files share nothing else.
          fileParallelism: false,
        },
      },
    ],
  },
});
