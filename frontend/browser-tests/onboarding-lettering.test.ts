import { spawnSync } from "node:child_process";
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import { advanceUntil, openWindow, pauseClock, settle, sharedBrowser } from "./harness";

const browser = sharedBrowser();

let pageErrors: Error[] = [];
afterEach(() => {
  expect(pageErrors).toEqual([]);
  pageErrors = [];
});

const PRESET = {
  id: 1,
  label: "Calm",
  description: "Even breath",
  pattern: { inhale: 4, hold_in: 0, exhale: 4, hold_out: 0 },
  is_builtin: true,
};

async function openOnboarding(): Promise<Page> {
  const page = await openWindow(browser.context, browser.url, "settings", {
    load_settings: { value: { ...Settings.default(), completed_onboarding: false } },
    save_settings: { value: null },
    breath_cycle_preset_find_all: { value: [PRESET] },
    breath_cycle_preset_find_by_id: { value: PRESET },
    "plugin:event|emit": { value: null },
  });
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.emulateMedia({ colorScheme: "light" });
  await page.setViewportSize({ width: 900, height: 640 });
  await pauseClock(page);
  return page;
}

// The steps after the greeting by their headings; a step's view comes once the last has left.
const HEADINGS = ["Choose your breath", "How often to breathe?", "Start at login?", "You're all set"];

async function walkTo(page: Page, heading: string): Promise<void> {
  await advanceUntil(page, () => page.getByRole("button", { name: "Get started" }).isVisible());
  await page.getByRole("button", { name: "Get started" }).click();
  for (const next of HEADINGS) {
    await advanceUntil(page, () => page.getByRole("heading", { name: next }).isVisible());
    if (next === heading) return;
    await page.getByRole("button", { name: "Next" }).click();
  }
}

// Each stroke's delay and duration in seconds, in the order they are written.
const GREETING: [number, number][] = [
  [0, 0.5],
  [0.55, 0.38],
  [0.98, 0.35],
  [1.2, 0.35],
  [1.6, 0.42],
  [2.05, 0.12],
];
const WELCOME: [number, number][] = [
  [0, 0.4],
  [0.25, 0.25],
  [0.5, 0.2],
  [0.75, 0.18],
  [0.95, 0.28],
  [1.15, 0.38],
  [1.45, 0.25],
  [1.65, 0.18],
  [1.78, 0.16],
];
const FILL_MS = 200;
const FRAME_MS = 16;

interface Frame {
  now: number;
  strokes: { opacity: number; drawn: number; fill: number }[];
  ended: boolean;
}

// Each animation frame from now on: how far each stroke of the lettering is, and whether the
// onboarding's end has been announced.
const RECORD = (label: string) => {
  const frames: Frame[] = [];
  (window as unknown as { __frames: Frame[] }).__frames = frames;
  const calls = (window as unknown as { __fakeNative: { calls: { cmd: string; args: { event?: string } }[] } }).__fakeNative.calls;
  const frame = (now: number) => {
    const svg = document.querySelector(`svg[aria-label="${label}"]`);
    if (svg) {
      const strokes = Array.from(svg.querySelectorAll("path"), (path) => {
        const style = getComputedStyle(path);
        // The drawn part of a path of length 1, as the animation library dashes it.
        const dash = (path.getAttribute("stroke-dasharray") ?? "0").split(/[ ,]+/)[0]!;
        return { opacity: Number(style.opacity), drawn: parseFloat(dash), fill: Number(style.fillOpacity) };
      });
      const ended = calls.some((c) => c.cmd === "plugin:event|emit" && c.args.event === "onboarding:completed");
      frames.push({ now, strokes, ended });
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
};

/**
 * The frames of `label` from `start` on, with the page's clock moved on by each of `runs` (ms) in
 * turn. Between runs the page renders what the frames before asked for (the lettering's finished
 * callback, the effects it sets off), so a run that must see such a render comes in frame-sized
 * runs.
 */
async function framesOf(page: Page, label: string, start: () => Promise<void>, runs: number[]): Promise<Frame[]> {
  await page.evaluate(RECORD, label);
  await start();
  for (const ms of runs) {
    await settle(page);
    await page.clock.runFor(ms);
  }
  return page.evaluate(() => (window as unknown as { __frames: Frame[] }).__frames);
}

/** When each stroke showed, was drawn in full and was filled, in ms after the first one showed. */
function timeline(frames: Frame[], count: number) {
  const when = (test: (f: Frame) => boolean) => frames.find(test)?.now ?? Number.NaN;
  const origin = when((f) => f.strokes[0]!.opacity > 0);
  const after = (test: (f: Frame) => boolean) => Math.round(when(test) - origin);
  return {
    strokes: Array.from({ length: count }, (_, i) => ({
      shows: after((f) => f.strokes[i]!.opacity > 0),
      drawn: after((f) => f.strokes[i]!.drawn === 1),
      filled: after((f) => f.strokes[i]!.fill === 1),
    })),
    ended: after((f) => f.ended),
  };
}

const expected = (timings: [number, number][]) =>
  timings.map(([delay, duration]) => ({
    shows: delay * 1000,
    drawn: (delay + duration) * 1000,
    filled: (delay + duration) * 1000 + FILL_MS,
  }));

/** Within two frames of the expected times: the animations run on animation frames. */
function expectOnTime(measured: ReturnType<typeof timeline>["strokes"], timings: [number, number][]) {
  const late = measured.map((m, i) => {
    const e = expected(timings)[i]!;
    return Math.max(Math.abs(m.shows - e.shows), Math.abs(m.drawn - e.drawn), Math.abs(m.filled - e.filled));
  });
  expect(
    late.every((ms) => ms <= 2 * FRAME_MS),
    JSON.stringify({ measured, expected: expected(timings) }),
  ).toBe(true);
}

/** What tesseract reads in the lettering as the page shows it, with a margin of the page around it. */
async function reading(page: Page, label: string): Promise<string> {
  const margin = 24;
  const clip = await page.evaluate(
    ([name, m]) => {
      const box = document.querySelector(`svg[aria-label="${name}"]`)!.getBoundingClientRect();
      return { x: box.x - m, y: box.y - m, width: box.width + 2 * m, height: box.height + 2 * m };
    },
    [label, margin] as const,
  );
  const picture = await page.screenshot({ clip });
  // One thread: tesseract's own threads only wait on each other on a busy machine.
  const read = spawnSync("tesseract", ["stdin", "stdout"], {
    input: picture,
    encoding: "utf8",
    env: { ...process.env, OMP_THREAD_LIMIT: "1" },
  });
  if (read.status !== 0) throw new Error(`tesseract: ${read.error?.message ?? read.stderr}`);
  return read.stdout.trim();
}

/** What tesseract reads in the lettering in each theme (the page follows the desktop's). */
async function readings(page: Page, label: string): Promise<void> {
  for (const theme of ["light", "dark"] as const) {
    await page.emulateMedia({ colorScheme: theme });
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
    await expect.poll(() => reading(page, label), { message: `in the ${theme} theme` }).toBe(label);
  }
}

// Each walks the onboarding on the page's clock and reads two pictures: longer than most.
const WALK_AND_READ_MS = 60_000;

describe("the onboarding's letterings", () => {
  it(
    "draw Hello stroke by stroke on time, and it reads as Hello",
    async () => {
      const page = await openOnboarding();
      await walkTo(page, "Choose your breath");
      // Back to the greeting, which then draws its lettering anew on the page's stopped clock.
      const frames = await framesOf(page, "Hello", () => page.getByRole("button", { name: "Back" }).click(), [3_000]);
      expect(frames.at(-1)!.strokes).toHaveLength(GREETING.length);
      expectOnTime(timeline(frames, GREETING.length).strokes, GREETING);
      await readings(page, "Hello");
    },
    WALK_AND_READ_MS,
  );

  it(
    "draw Welcome! stroke by stroke on time, end the onboarding 2.2 s after, and it reads as Welcome!",
    async () => {
      const page = await openOnboarding();
      await walkTo(page, "You're all set");
      const finished = expected(WELCOME).at(-1)!.filled;
      // Frame by frame around the lettering's end, which its callback then times from.
      const runs = [finished - 200, ...Array<number>(30).fill(FRAME_MS), 2_500];
      const frames = await framesOf(page, "Welcome!", () => page.getByRole("button", { name: "Start Tolvi" }).click(), runs);
      expect(frames.at(-1)!.strokes).toHaveLength(WELCOME.length);
      const { strokes, ended } = timeline(frames, WELCOME.length);
      expectOnTime(strokes, WELCOME);
      expect(Math.abs(ended - (finished + 2_200)), `ended ${ended} ms after the first stroke showed`).toBeLessThanOrEqual(3 * FRAME_MS);
      await readings(page, "Welcome!");
    },
    WALK_AND_READ_MS,
  );
});
