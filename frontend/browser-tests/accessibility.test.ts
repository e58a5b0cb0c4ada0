import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { AxeResults } from "axe-core";
import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import type { BreathCyclePreset } from "@/bridge/types";
import { advanceUntil, callsOf, emit, listenerCount, openWindow, pauseClock, sharedBrowser, type Reply } from "./harness";
import { onboarded, openSection } from "./settings-window";

// What a person who reads the screen closely, or uses only the keyboard, meets: axe-core's
// critical and serious rules over every view in both themes, and each view's Tab order.

const browser = sharedBrowser();
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

let pageErrors: Error[] = [];
afterEach(() => {
  expect(pageErrors).toEqual([]);
  pageErrors = [];
});

type Theme = "light" | "dark";
const THEMES: Theme[] = ["light", "dark"];

/** The critical and serious violations on the page as drawn now: rule, element and why. */
async function violations(page: Page): Promise<string[]> {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: axeSource });
  const found = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(context: Document): Promise<AxeResults> } }).axe;
    const result = await axe.run(document);
    return result.violations
      .filter((v) => v.impact === "critical" || v.impact === "serious")
      .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")}: ${n.failureSummary ?? ""}`));
  });
  return found;
}

/** Passes once the page, its fades and moves ended, has no critical or serious violation. */
const expectAccessible = (page: Page) => expect.poll(() => violations(page), { timeout: 15_000 }).toEqual([]);
/**
 * The same on a page whose clock the test moves: what is drawn now is what stays, while the clock
 * goes on in small steps for axe-core's own timers.
 */
async function expectAccessibleNow(page: Page) {
  let found: string[] | undefined;
  const running = violations(page).then((v) => (found = v));
  while (found === undefined) await Promise.race([running, page.clock.runFor(16)]);
  expect(found).toEqual([]);
}

interface Stop {
  name: string;
  ring: boolean;
}

/**
 * Walks the page's Tab order from nothing focused: each stop's name and whether the focus is drawn
 * on it (its outline or shadow differs from the one it has unfocused), until the walk comes back
 * to its first stop.
 */
async function tabWalk(page: Page, max = 60): Promise<Stop[]> {
  await page.evaluate(() => {
    (document.activeElement as HTMLElement | null)?.blur();
    (window as unknown as { __stops: Element[] }).__stops = [];
  });
  const drawn: string[] = [];
  for (let i = 0; i < max; i++) {
    await page.keyboard.press("Tab");
    const step = await page.evaluate(() => {
      const stops = (window as unknown as { __stops: Element[] }).__stops;
      const el = document.activeElement ?? document.body;
      if (stops.length > 0 && el === stops[0]) return undefined;
      stops.push(el);
      // The ring may fade in: read it as it ends.
      for (const animation of el.getAnimations()) animation.finish();
      const style = getComputedStyle(el);
      return `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor} ${style.boxShadow}`;
    });
    if (step === undefined) break;
    drawn.push(step);
  }
  return page.evaluate((focused) => {
    const stops = (window as unknown as { __stops: Element[] }).__stops;
    (document.activeElement as HTMLElement | null)?.blur();
    return stops.map((el, i) => {
      for (const animation of el.getAnimations()) animation.finish();
      const style = getComputedStyle(el);
      const plain = `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor} ${style.boxShadow}`;
      const label = el.getAttribute("aria-label") ?? (el as HTMLElement).innerText?.trim().split("\n")[0] ?? "";
      const name = el === document.body ? "<body>" : `${el.getAttribute("role") ?? el.tagName.toLowerCase()} ${label}`.trim();
      return { name, ring: focused[i] !== plain };
    });
  }, drawn);
}

/** The visible controls a pointer can use, by the same names as the walk's. */
function controls(page: Page, root = "body"): Promise<string[]> {
  return page.evaluate((selector) => {
    const query =
      'button:not([disabled]), a[href], input:not([disabled]), textarea, [role="switch"], [role="slider"], [role="combobox"], [role="option"]';
    return Array.from(document.querySelector(selector)!.querySelectorAll<HTMLElement>(query))
      .filter(
        (el) =>
          el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden" && !el.closest("[inert], [aria-hidden=true]"),
      )
      .map((el) => {
        const label = el.getAttribute("aria-label") ?? el.innerText?.trim().split("\n")[0] ?? "";
        return `${el.getAttribute("role") ?? el.tagName.toLowerCase()} ${label}`.trim();
      });
  }, root);
}

/** Waits until the same controls show in three readings in a row: data that comes late adds some. */
async function settled(page: Page): Promise<void> {
  let last: string | undefined;
  let same = 0;
  await expect
    .poll(
      async () => {
        const now = JSON.stringify(await controls(page));
        same = now === last ? same + 1 : 0;
        last = now;
        return same;
      },
      { interval: 100, timeout: 15_000 },
    )
    .toBeGreaterThanOrEqual(2);
}

/** The walk reaches every control, draws the focus on each, stops nowhere else, and comes round. */
async function expectKeyboardReachable(page: Page, { except = [] as string[] } = {}) {
  await settled(page);
  const walk = await tabWalk(page);
  expect(walk.length).toBeGreaterThan(0);
  expect(walk.map((s) => s.name)).not.toContain("<body>");
  expect(walk.filter((s) => !s.ring).map((s) => s.name)).toEqual([]);
  const names = walk.map((s) => s.name);
  const missed = (await controls(page)).filter((name) => !names.includes(name) && !except.includes(name));
  expect(missed).toEqual([]);
  // And backwards: Shift+Tab from the first stop goes to the last.
  await page.keyboard.press("Tab");
  await page.keyboard.press("Shift+Tab");
  const last = await page.evaluate(() => {
    const stops = (window as unknown as { __stops: Element[] }).__stops;
    return document.activeElement === stops.at(-1);
  });
  expect(last).toBe(true);
  return walk;
}

const phases = (inhale: number, hold_in: number, exhale: number, hold_out: number) => ({ inhale, hold_in, exhale, hold_out });
const preset = (id: number, label: string, is_builtin = true): BreathCyclePreset => ({
  id,
  label,
  description: `${label} breath`,
  pattern: phases(4, 0, 4, 0),
  is_builtin,
});
const PRESETS = [preset(1, "Calm"), preset(2, "Box"), preset(7, "Mine", false)];
const PLAYLIST = {
  id: 4,
  name: "Morning",
  description: "",
  countdown_seconds: 0,
  sections: [{ breath_cycle_preset_id: 1, rounds: 2, seq: 0 }],
};

const settingsReplies = (settings: Settings): Record<string, Reply> => ({
  load_settings: { value: settings },
  save_settings: { value: null },
  breath_cycle_preset_find_all: { value: PRESETS },
  breath_cycle_preset_find_by_id: { byId: Object.fromEntries(PRESETS.map((p) => [String(p.id), { value: p }])) },
  playlist_find_all: { value: [PLAYLIST] },
  playlist_update: { value: null },
  get_distribution_platform: { value: "SelfUpdating" },
  get_streaks_aggregation: { value: { streaks: { streaks: [] }, computed: { current_streak: [], longest_streak: [] } } },
  get_todays_streak_completion_progress: { value: { MinSessionCount: { target: 3, current: 0, progress: 0 } } },
  "plugin:log|log": { value: null },
});

async function openSettings(theme: Theme, settings = onboarded()): Promise<Page> {
  const page = await openWindow(browser.context, browser.url, "settings", settingsReplies(settings));
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.emulateMedia({ colorScheme: theme });
  await page.setViewportSize({ width: 1224, height: 880 });
  return page;
}

const SECTIONS = [
  "Breathing Prompt",
  "Micro Reminders",
  "Visuals",
  "Breath pattern presets",
  "Statistics",
  "Streak Settings",
  "Reminder Interval",
  "Active Hours",
  "All playlists",
  "Smart Pause",
  "General",
  "Updates",
];

describe("the settings window", () => {
  it.each(THEMES)("has no critical or serious axe violation in any section in the %s theme", async (theme) => {
    const page = await openSettings(theme);
    for (const name of SECTIONS) {
      await openSection(page, name);
      await expectAccessible(page);
    }
  });

  it.each(THEMES)("has none in its dialogs and pop-overs in the %s theme", async (theme) => {
    const page = await openSettings(theme);
    await openSection(page, "Breath pattern presets");
    await page.getByRole("button", { name: "Create preset" }).click();
    await expect.poll(() => page.getByRole("dialog", { name: "Create breathing preset" }).count()).toBe(1);
    await expectAccessible(page);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);

    await openSection(page, "Visuals");
    await page.getByRole("combobox", { name: "Visualization Settings" }).click();
    await expect.poll(() => page.getByRole("listbox").count()).toBe(1);
    await expectAccessible(page);
    await page.keyboard.press("Escape");

    await openSection(page, "All playlists");
    await page.getByText("Morning", { exact: true }).first().click();
    await page.getByRole("button", { name: "Add Section" }).click();
    await expect.poll(() => page.getByRole("listbox", { name: "Presets" }).count()).toBe(1);
    await expectAccessible(page);
  });

  it.each(THEMES)("has none in the onboarding in the %s theme", async (theme) => {
    const page = await openSettings(theme, Settings.default());
    await expect.poll(() => page.getByRole("button").count()).toBeGreaterThan(0);
    await expectAccessible(page);
  });

  it("takes every control of each section by Tab, with the focus drawn, and comes round without an empty stop", async () => {
    const page = await openSettings("light");
    for (const name of SECTIONS) {
      await openSection(page, name);
      const walk = await expectKeyboardReachable(page);
      // The sidebar comes first, then the section.
      expect(walk.map((s) => s.name)).toContain(`button ${name}`);
    }
  });

  it("reaches the presets of a playlist's Add Section pop-over by keyboard and adds one with Enter", async () => {
    const page = await openSettings("light");
    await openSection(page, "All playlists");
    await page.getByText("Morning", { exact: true }).first().click();
    await expect.poll(() => page.getByTestId("playlist-section-row").count()).toBe(1);
    await page.getByRole("button", { name: "Add Section" }).focus();
    await page.keyboard.press("Enter");
    const options = page.getByRole("listbox", { name: "Presets" }).getByRole("option");
    const focused = () => page.evaluate(() => document.activeElement?.querySelector("span")?.textContent);
    await expect.poll(focused).toBe("Calm");
    await page.keyboard.press("ArrowDown");
    await expect.poll(focused).toBe("Box");
    await page.keyboard.press("End");
    await expect.poll(focused).toBe("Mine");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Home");
    await expect.poll(focused).toBe("Calm");
    // One Tab stop for the list: Tab goes on to the pop-over's button, Shift+Tab comes back.
    await page.keyboard.press("Tab");
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent?.trim())).toBe("Edit Presets");
    await page.keyboard.press("Shift+Tab");
    await expect.poll(focused).toBe("Calm");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByTestId("playlist-section-row").count()).toBe(2);
    await expect.poll(() => options.count()).toBe(0);
    await expect.poll(async () => (await callsOf(page, "playlist_update")).length).toBeGreaterThan(0);
    const sent = (await callsOf(page, "playlist_update")).at(-1)!.args as { entity: { sections: { breath_cycle_preset_id: number }[] } };
    expect(sent.entity.sections.map((s) => s.breath_cycle_preset_id)).toEqual([1, 2]);
  });

  it("takes the controls of a dialog by Tab and keeps the focus inside it", async () => {
    const page = await openSettings("light");
    await openSection(page, "Breath pattern presets");
    await page.getByRole("button", { name: "Create preset" }).click();
    const dialog = page.getByRole("dialog", { name: "Create breathing preset" });
    await expect.poll(() => dialog.count()).toBe(1);
    const walk = await tabWalk(page);
    expect(walk.filter((s) => !s.ring).map((s) => s.name)).toEqual([]);
    const inside = await dialog.evaluate((el) => {
      const stops = (window as unknown as { __stops: Element[] }).__stops;
      return stops.every((stop) => el.contains(stop));
    });
    expect(inside).toBe(true);
    expect(walk.map((s) => s.name)).toContain("button Cancel");
  });
});

// The prompt windows are always dark.
const PROMPT_SETTINGS = (() => {
  const settings = Settings.default();
  settings.pattern = { Static: { preset_id: 1, countdown_seconds: 3, rounds: 1 } };
  settings.visuals = { fullscreen: false, visualization: { FlatOrbVisualization: { orb_animation_mode: "Default", orb_unevenness: 0 } } };
  settings.micro_reminders = { enabled: true, interval_minutes: 15, rounds: 4 };
  return settings;
})();

const promptReplies: Record<string, Reply> = {
  load_settings: { value: PROMPT_SETTINGS },
  take_queued_breathing_pattern: { value: null },
  breath_cycle_preset_find_by_id: { byId: { "1": { value: { ...PRESETS[0]!, pattern: phases(2, 0, 2, 0) } } } },
  get_todays_streak_completion_progress: { value: { MinSessionCount: { target: 3, current: 1, progress: 33 } } },
  breath_session_stats_create: { value: { id: 1 } },
  close_prompt: { value: null },
  snooze_prompt: { value: null },
  "plugin:event|emit": { value: null },
  "plugin:log|log": { value: null },
};

async function openReminder(label: string, size: { width: number; height: number }): Promise<Page> {
  const page = await openWindow(browser.context, browser.url, label, promptReplies);
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.setViewportSize(size);
  return page;
}

describe("the reminder windows", () => {
  it("the card: no violation, and its answers by Tab", async () => {
    const page = await openReminder("notification", { width: 432, height: 140 });
    await expect.poll(() => listenerCount(page, "notification")).toBe(1);
    await emit(page, "notification", { notification_type: "BreathingPrompt", duration: 30 });
    await expect.poll(() => page.getByTestId("notification-card").count()).toBe(1);
    await expectAccessible(page);
    await expectKeyboardReachable(page);
  });

  it("the prompt: no violation while it counts down and breathes, its buttons by Tab, the end screen readable", async () => {
    const page = await openReminder("breathing_prompt", { width: 480, height: 480 });
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await pauseClock(page);
    await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    await expect.poll(() => page.getByTestId("countdown-number").count()).toBe(1);
    await page.clock.runFor(1_000);
    await expectAccessibleNow(page);
    await advanceUntil(page, async () => (await page.getByTestId("round-counter").count()) === 1, { step: 500, max: 10_000 });
    await page.clock.runFor(1_000);
    await expectAccessibleNow(page);
    await expectKeyboardReachable(page);
    await advanceUntil(page, async () => (await page.getByTestId("streak-end-screen").count()) === 1, { step: 250, max: 20_000 });
    await page.clock.runFor(3_500);
    await expectAccessibleNow(page);
  });

  it("the micro breath: no violation while it plays", async () => {
    const page = await openReminder("micro_breath_reminders", { width: 220, height: 220 });
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "MicroBreath" });
    await expect.poll(() => page.getByTestId("micro-orb-overlay").count()).toBe(1);
    await expectAccessible(page);
  });
});

// The pictures in docs/screenshots, made when TOLVI_SCREENSHOTS names their folder:
// `TOLVI_SCREENSHOTS=$PWD/../docs/screenshots npx vitest run --project browser browser-tests/accessibility.test.ts -t pictures`.
const pictures = process.env.TOLVI_SCREENSHOTS;
describe.skipIf(!pictures)("pictures of each view", () => {
  const slug = (name: string) => name.toLowerCase().replace(/[^a-z0-9]+/g, "-");

  it.each(THEMES)("the settings sections and the onboarding in the %s theme", async (theme) => {
    const page = await openSettings(theme);
    for (const name of SECTIONS) {
      await openSection(page, name);
      await expectAccessible(page);
      await page.screenshot({ path: `${pictures}/settings-${slug(name)}-${theme}.png` });
    }
    const onboarding = await openSettings(theme, Settings.default());
    await expect.poll(() => onboarding.getByRole("button").count()).toBeGreaterThan(0);
    await expectAccessible(onboarding);
    await onboarding.screenshot({ path: `${pictures}/onboarding-${theme}.png` });
  });

  it("the reminder windows, which are always dark", async () => {
    const card = await openReminder("notification", { width: 432, height: 140 });
    await expect.poll(() => listenerCount(card, "notification")).toBe(1);
    await emit(card, "notification", { notification_type: "BreathingPrompt", duration: 30 });
    await expect.poll(() => card.getByTestId("notification-card").count()).toBe(1);
    await expectAccessible(card);
    await card.screenshot({ path: `${pictures}/notification-card.png` });

    const prompt = await openReminder("breathing_prompt", { width: 480, height: 480 });
    await expect.poll(() => listenerCount(prompt, "scheduler_triggered")).toBe(1);
    await pauseClock(prompt);
    await emit(prompt, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    await advanceUntil(prompt, async () => (await prompt.getByTestId("round-counter").count()) === 1, { step: 500, max: 10_000 });
    await prompt.clock.runFor(1_500);
    await prompt.screenshot({ path: `${pictures}/breathing-prompt.png` });
    await advanceUntil(prompt, async () => (await prompt.getByTestId("streak-end-screen").count()) === 1, { step: 250, max: 20_000 });
    await prompt.clock.runFor(3_500);
    await prompt.screenshot({ path: `${pictures}/session-end.png` });

    const micro = await openReminder("micro_breath_reminders", { width: 220, height: 220 });
    await expect.poll(() => listenerCount(micro, "scheduler_triggered")).toBe(1);
    await emit(micro, "scheduler_triggered", { Triggered: "MicroBreath" });
    await expect.poll(() => micro.getByTestId("micro-orb-overlay").count()).toBe(1);
    await expectAccessible(micro);
    await micro.screenshot({ path: `${pictures}/micro-breath.png`, omitBackground: true });
  });
});
