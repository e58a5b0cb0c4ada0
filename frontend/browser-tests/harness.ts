import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll } from "vitest";

export const frontendDir = fileURLToPath(new URL("..", import.meta.url));
export const distDir = join(frontendDir, "dist");
export const bridgeScript = join(frontendDir, "dist-injected", "bridge.js");
const fakeNativeScript = fileURLToPath(new URL("./fake-native.js", import.meta.url));

const contentTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
};

/** Serves dist/ on loopback the way the shell does: a path that names no file gets the entry page. */
export async function serveDist(): Promise<{ url: string; close(): Promise<void> }> {
  const server: Server = createServer((request, response) => {
    void (async () => {
      let file: string;
      let body: Buffer;
      try {
        const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname));
        file = join(distDir, path);
        if (!file.startsWith(`${distDir}/`) || path === "/") throw new Error("entry page");
        body = await readFile(file);
      } catch {
        file = join(distDir, "index.html");
        body = await readFile(file);
      }
      // The bundle and the fonts carry their content's hash in their names, so each page after the
      // first takes them, and the compiled script, from the browser's cache.
      const cache = file.startsWith(`${distDir}/assets/`) ? "public, max-age=31536000, immutable" : "no-cache";
      response.writeHead(200, { "content-type": contentTypes[extname(file)] ?? "application/octet-stream", "cache-control": cache });
      response.end(body);
    })();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

/**
 * Debian's Chromium, never a downloaded one, with a fresh profile that talks to nothing.
 * Headless Chromium hides scroll bars unless `scrollbars` asks to draw them.
 */
export async function launchChromium({ scrollbars = false }: { scrollbars?: boolean } = {}): Promise<{
  context: BrowserContext;
  close(): Promise<void>;
}> {
  const profile = await mkdtemp(join(tmpdir(), "tolvi-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    ...(scrollbars ? { ignoreDefaultArgs: ["--hide-scrollbars"] } : {}),
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      // WebGL2 (the 3D orb) in software, inside the page's own process: slow,
      // so tests that draw it keep the canvas small and the frames few.
      "--enable-unsafe-swiftshader",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/**
 * One page server and one Chromium for a test file, started before its tests
 * and closed after them; read `url` and `context` inside the tests.
 */
export function sharedBrowser(options: { scrollbars?: boolean } = {}): { readonly url: string; readonly context: BrowserContext } {
  let server: Awaited<ReturnType<typeof serveDist>> | undefined;
  let browser: Awaited<ReturnType<typeof launchChromium>> | undefined;
  beforeAll(async () => {
    server = await serveDist();
    browser = await launchChromium(options);
  });
  // A test that failed half-way leaves its windows open; their timers and drawing must not slow
  // the tests after it.
  afterEach(async () => {
    for (const page of opened) if (!page.isClosed()) await page.close();
    opened.clear();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    get url() {
      return server!.url;
    },
    get context() {
      return browser!.context;
    },
  };
}

type Answer = { value: unknown } | { error: unknown };
export type Reply = Answer | { byId: Record<string, Answer> } | { by: string; replies: Record<string, Answer> } | { held: true };

export interface Call {
  kind: "invoke";
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}

const opened = new Set<Page>();

/**
 * Opens the entry page as the window `label` sees it: the fake native side and
 * the real bridge script injected at document start, and a fake clock.
 */
export async function openWindow(
  context: BrowserContext,
  baseUrl: string,
  label: string,
  replies: Record<string, Reply> = {},
  { platform = "linux", time = new Date("2026-03-02T09:00:00Z"), initScript }: { platform?: string; time?: Date; initScript?: string } = {},
): Promise<Page> {
  const page = await context.newPage();
  opened.add(page);
  const config = { label, platform, replies: { "plugin:app|version": { value: "1.3.2" }, expect_busy_page: { value: null }, ...replies } };
  await page.addInitScript({ content: `window.__FAKE_NATIVE_CONFIG__ = ${JSON.stringify(config)};` });
  await page.addInitScript({ path: fakeNativeScript });
  await page.addInitScript({ path: bridgeScript });
  // Web animations run on the document's own timeline, which the fake clock does
  // not move; without them the animation library runs on animation frames, which it does.
  await page.addInitScript({ content: "delete Element.prototype.animate;" });
  if (initScript) await page.addInitScript({ content: initScript });
  await page.clock.install({ time });
  // The clock belongs to the browser context: a test that paused it for an
  // earlier window must not leave this one's stopped.
  await page.clock.resume();
  await page.goto(`${baseUrl}/index.html`);
  return page;
}

export function callsOf(page: Page, cmd: string): Promise<Call[]> {
  return page.evaluate(
    (name) => (window as unknown as { __fakeNative: { calls: Call[] } }).__fakeNative.calls.filter((c) => c.cmd === name),
    cmd,
  );
}

export function listenerCount(page: Page, event: string): Promise<number> {
  return page.evaluate(
    (name) => (window as unknown as { __fakeNative: { listenerCount(e: string): number } }).__fakeNative.listenerCount(name),
    event,
  );
}

export function emit(page: Page, event: string, payload?: unknown): Promise<void> {
  return page.evaluate(
    ([name, value]) => (window as unknown as { __fakeNative: { emit(e: unknown, p: unknown): void } }).__fakeNative.emit(name, value),
    [event, payload] as const,
  );
}

export function setReply(page: Page, cmd: string, reply: Reply): Promise<void> {
  return page.evaluate(
    ([name, value]) =>
      (window as unknown as { __fakeNative: { setReply(c: unknown, r: unknown): void } }).__fakeNative.setReply(name, value),
    [cmd, reply] as const,
  );
}

/** Stops the page's clock a second on from now: from then on page time moves only when the test moves it. */
export async function pauseClock(page: Page): Promise<void> {
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 1_000);
}

/**
 * Moves the page's paused fake clock on in steps (timers and animation frames
 * fire as they fall due) until `check` holds; fails after `max` ms of page time.
 */
export async function advanceUntil(
  page: Page,
  check: () => Promise<boolean>,
  { step = 100, max = 60_000 }: { step?: number; max?: number } = {},
): Promise<void> {
  for (let elapsed = 0; elapsed <= max; elapsed += step) {
    // Renders that the last step's timers asked for run first, so the check sees the page as of now.
    await settle(page);
    if (await check()) return;
    await page.clock.runFor(step);
  }
  throw new Error(`still not so after ${max} ms of page time`);
}

/**
 * Runs the page's paused clock a frame at a time until the breath its orb shows has begun: a
 * phase starts once its view has been drawn, a frame or two after the view comes, and until then
 * the orb's count reads as at the phase's first instant.
 */
export async function untilBreathing(page: Page): Promise<void> {
  const count = () => page.getByTestId("orb-count").innerText();
  const atStart = await count();
  await advanceUntil(page, async () => (await count()) !== atStart, { step: 16, max: 2_000 });
}

/**
 * Waits until the tasks the page has queued so far (its renders and effects) have run: the page's
 * scheduler posts them on message channels, which the fake clock leaves alone.
 */
export function settle(page: Page): Promise<void> {
  return page.evaluate(
    () =>
      new Promise<void>((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(null);
      }),
  );
}

/** Answers every call of `cmd` that a `{ held: true }` reply kept waiting. */
export function answerHeld(page: Page, cmd: string, reply: Answer): Promise<void> {
  return page.evaluate(
    ([name, value]) =>
      (window as unknown as { __fakeNative: { answerHeld(c: unknown, r: unknown): void } }).__fakeNative.answerHeld(name, value),
    [cmd, reply] as const,
  );
}

/** Sends `event` on the channel a page registered, as the updater sends its progress. */
export function toChannel(page: Page, handler: number, event: unknown): Promise<void> {
  return page.evaluate(
    ([id, value]) => (window as unknown as { __fakeNative: { toChannel(h: unknown, e: unknown): void } }).__fakeNative.toChannel(id, value),
    [handler, event] as const,
  );
}

/**
 * Two drawings of the same size (PNG screenshots in base64), decoded in `page`: the largest
 * difference of any colour channel between them, and how many pixels of the first are lit, that
 * is, differ from `backdrop` (its red, green and blue) by more than rounding.
 */
export function compareDrawings(
  page: Page,
  first: string,
  second: string,
  { width, height }: { width: number; height: number },
  backdrop: readonly [number, number, number],
): Promise<{ largest: number; lit: number }> {
  return page.evaluate(
    async ({ first, second, width, height, backdrop }) => {
      const pixels = async (data: string) => {
        const image = new Image();
        image.src = `data:image/png;base64,${data}`;
        await image.decode();
        const canvas = Object.assign(document.createElement("canvas"), { width, height });
        const context = canvas.getContext("2d", { willReadFrequently: true })!;
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, width, height).data;
      };
      const [p, q] = [await pixels(first), await pixels(second)];
      let largest = 0;
      let lit = 0;
      for (let i = 0; i < p.length; i += 4) {
        let away = 0;
        for (let c = 0; c < 3; c++) {
          largest = Math.max(largest, Math.abs(p[i + c]! - q[i + c]!));
          away = Math.max(away, Math.abs(p[i + c]! - backdrop[c]!));
        }
        if (away > 2) lit++;
      }
      return { largest, lit };
    },
    { first, second, width, height, backdrop },
  );
}
