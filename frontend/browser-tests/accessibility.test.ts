import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { AxeResults } from "axe-core";
import type { Locator, Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import type { BreathCyclePreset } from "@/bridge/types";
import { advanceUntil, callsOf, emit, listenerCount, openWindow, pauseClock, sharedBrowser, type Reply } from "./harness";
import { drawnPixels, lowestContrast, type Rgba } from "./drawn";
import { onboarded, openSection } from "./settings-window";
import { statsReplies, STATS_NOW } from "./stats-fixtures";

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

/**
 * The critical and serious violations on the page as drawn now: rule, element and why. axe-core
 * leaves undecided the contrast of a text over what it cannot work out (a blurred glow, a
 * backdrop filter, a layer that covers part of it): those texts are measured as drawn.
 */
async function violations(page: Page): Promise<string[]> {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: axeSource });
  const { found, undecided } = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(context: Document): Promise<AxeResults> } }).axe;
    const result = await axe.run(document);
    return {
      found: result.violations
        .filter((v) => v.impact === "critical" || v.impact === "serious")
        .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")}: ${n.failureSummary ?? ""}`)),
      undecided: result.incomplete.filter((v) => v.id === "color-contrast").flatMap((v) => v.nodes.map((n) => String(n.target[0]))),
    };
  });
  for (const target of undecided) {
    const drawn = await drawnContrast(page, target);
    if (drawn && drawn.ratio < drawn.needed)
      found.push(`color-contrast as drawn: ${target}: ${drawn.ratio.toFixed(2)}:1, below ${drawn.needed}:1`);
  }
  return found;
}

// A text drawn clear (an SVG text is drawn in its fill), so that a screenshot shows what lies
// behind it; at once, with no fade.
const CLEARED_TEXT = `[data-cleared-text], [data-cleared-text] * {
  color: transparent !important; -webkit-text-fill-color: transparent !important; text-shadow: none !important;
  fill: transparent !important; stroke: transparent !important; transition: none !important;
}`;

/**
 * The lowest contrast of a text against the pixels behind its lines, its colour faded as its
 * elements fade it, and what its size asks for (WCAG: 3:1 from 24 px, or 18.66 px bold; 4.5:1
 * below). Nothing for a text that is not shown: hidden from assistive technology, out of the
 * window, or covered by another element.
 */
async function drawnContrast(page: Page, selector: string): Promise<{ ratio: number; needed: number } | undefined> {
  const text = await page.evaluate(
    ([selector, cleared]) => {
      const el = document.querySelector<HTMLElement>(selector);
      if (!el || el.closest("[inert], [aria-hidden=true]")) return undefined;
      const range = document.createRange();
      range.selectNodeContents(el);
      const lines = () => {
        const r = range.getBoundingClientRect();
        const [x, y] = [Math.max(0, Math.floor(r.left)), Math.max(0, Math.floor(r.top))];
        const width = Math.min(innerWidth, Math.ceil(r.right)) - x;
        const height = Math.min(innerHeight, Math.ceil(r.bottom)) - y;
        const top = document.elementFromPoint(x + width / 2, y + height / 2);
        return { x, y, width, height, shown: width > 0 && height > 0 && top !== null && (top.contains(el) || el.contains(top)) };
      };
      let region = lines();
      if (!region.shown) {
        el.scrollIntoView({ block: "nearest", inline: "nearest" });
        region = lines();
        if (!region.shown) return undefined;
      }
      const style = getComputedStyle(el);
      let opacity = 1;
      for (let at: Element | null = el; at; at = at.parentElement) opacity *= Number(getComputedStyle(at).opacity);
      const context = document.createElement("canvas").getContext("2d", { willReadFrequently: true })!;
      const svg = el instanceof SVGElement;
      context.fillStyle = svg ? style.fill : style.color;
      context.fillRect(0, 0, 1, 1);
      const [r, g, b, a] = context.getImageData(0, 0, 1, 1).data;
      if (svg) opacity *= Number(style.fillOpacity);
      const size = parseFloat(style.fontSize);
      const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
      if (!document.getElementById("cleared-text")) {
        const sheet = document.createElement("style");
        sheet.id = "cleared-text";
        sheet.textContent = cleared;
        document.head.append(sheet);
      }
      el.dataset.clearedText = "";
      return { region, colour: [r!, g!, b!, a! * opacity] as Rgba, needed: large ? 3 : 4.5 };
    },
    [selector, CLEARED_TEXT] as const,
  );
  if (!text) return undefined;
  const behind = await drawnPixels(page, text.region);
  await page.evaluate((selector) => delete document.querySelector<HTMLElement>(selector)?.dataset.clearedText, selector);
  return { ratio: lowestContrast(text.colour, behind), needed: text.needed };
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

/** How opaque an element is drawn: its own opacity and its ancestors'. */
const opacity = (locator: Locator) =>
  locator.evaluate((el) => {
    let opacity = 1;
    for (let at: Element | null = el; at; at = at.parentElement) opacity *= Number(getComputedStyle(at).opacity);
    return opacity;
  });

/**
 * Waits until the page has come to rest: its fades and moves, which the animation library writes
 * into inline styles and the chart into its paths, have ended (three readings in a row alike).
 */
async function atRest(page: Page) {
  let last: string | undefined;
  let same = 0;
  await expect
    .poll(
      async () => {
        const now = await page.evaluate(() =>
          Array.from(document.querySelectorAll("[style], path"), (el) => `${el.getAttribute("style")} ${el.getAttribute("d")}`).join("|"),
        );
        same = now === last ? same + 1 : 0;
        last = now;
        return same;
      },
      { interval: 100, timeout: 15_000 },
    )
    .toBeGreaterThanOrEqual(2);
}

/**
 * The audit once the page has come to rest. A reading taken while a view fades in sees its colours
 * over the page behind it and may pass where the view at rest does not.
 */
async function expectAccessibleAtRest(page: Page) {
  await atRest(page);
  await expectAccessible(page);
}

/** Whether the statistics section has drawn its data: today's figures, the week, the chart's bars and the details. */
const statisticsDrawn = (page: Page) =>
  page.evaluate(() => {
    const find = (selector: string) => document.querySelector(`[data-testid="statistics-view"] ${selector}`);
    return (
      find('[data-testid="today-card"] .tabular-nums')?.textContent === "1" &&
      Boolean(find('[data-testid="streak-status"]')?.textContent) &&
      find('[data-testid="history-chart"] .recharts-bar-rectangle') !== null &&
      find('[data-testid="stats-details"] [data-testid="stat-tile"]') !== null
    );
  });

/** Opens a section and waits until it is drawn whole: the statistics' data comes after the section does. */
async function openDrawn(page: Page, name: string) {
  await openSection(page, name);
  if (name === "Statistics") await expect.poll(() => statisticsDrawn(page)).toBe(true);
  await atRest(page);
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
  ...statsReplies,
  get_todays_streak_completion_progress: { value: { MinSessionCount: { target: 3, current: 0, progress: 0 } } },
  "plugin:log|log": { value: null },
});

async function openSettings(theme: Theme, settings = onboarded()): Promise<Page> {
  const page = await openWindow(browser.context, browser.url, "settings", settingsReplies(settings), { time: STATS_NOW });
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
  // Twelve sections, each audited once drawn at rest: longer than one test's usual time on a loaded machine.
  it.each(THEMES)(
    "has no critical or serious axe violation in any section in the %s theme",
    async (theme) => {
      const page = await openSettings(theme);
      for (const name of SECTIONS) {
        await openDrawn(page, name);
        await expectAccessible(page);
      }
    },
    120_000,
  );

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

  it.each(THEMES)(
    "has none in any step of the onboarding, whatever is chosen there, in the %s theme",
    async (theme) => {
      const page = await openSettings(theme, Settings.default());
      const button = (name: string | RegExp) => page.getByRole("button", { name });
      const pressed = (name: string | RegExp) => expect.poll(() => button(name).getAttribute("aria-pressed")).toBe("true");
      const choose = async (name: string | RegExp) => {
        await button(name).click();
        await pressed(name);
        await expectAccessibleAtRest(page);
      };
      // A step's parts may fade in after a delay, through which nothing moves: the last to come is waited for.
      const shown = async (name: string | RegExp) => {
        await expect.poll(() => opacity(button(name))).toBe(1);
        await expectAccessibleAtRest(page);
      };
      const next = async (name: string, shows: string | RegExp) => {
        await button(name).click();
        await shown(shows);
      };

      await shown("Get started");
      // The loaded preset chosen, then another.
      await next("Get started", /^Box/);
      await pressed(/^Calm/);
      await choose(/^Box/);
      // A fixed interval, then a random one.
      await next("Next", "Random");
      await pressed("Fixed");
      await choose("Random");
      // Launching at login, then not.
      await next("Next", /^No, I'll open it myself/);
      await pressed(/^Yes, launch at login/);
      await choose(/^No, I'll open it myself/);
      await next("Next", "Start Tolvi");
      await button("Start Tolvi").click();
      await expect.poll(() => page.getByRole("img", { name: "Welcome!" }).count()).toBe(1);
      await expectAccessibleAtRest(page);
    },
    120_000,
  );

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

/** Whether the prompt plays a breath: the countdown before it has its own instruction. */
const breathing = async (page: Page) => (await page.getByTestId("instruction").textContent()) === "Inhale";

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
    await advanceUntil(page, () => breathing(page), { step: 500, max: 10_000 });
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
