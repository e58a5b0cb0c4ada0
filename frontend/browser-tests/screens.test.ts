import type { Locator, Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import type { BreathCyclePreset } from "@/bridge/types";
import { callsOf, emit, listenerCount, openWindow, setReply, settle, sharedBrowser, untilBreathing, type Reply } from "./harness";
import { entry, onboarded, openSection } from "./settings-window";
import { colourOf, drawnPixels, lowestContrast, type Rgba } from "./drawn";
import { STATS_NOW, streaks } from "./stats-fixtures";

// What the user sees, read from the drawn page: colours, sizes and what covers what.

const browser = sharedBrowser({ scrollbars: true });

let pageErrors: Error[] = [];
afterEach(() => {
  expect(pageErrors).toEqual([]);
  pageErrors = [];
});

type Box = { top: number; bottom: number; left: number; right: number };

const boxOf = (locator: Locator): Promise<Box> =>
  locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
  });

const overlaps = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

const phases = (inhale: number, hold_in: number, exhale: number, hold_out: number) => ({ inhale, hold_in, exhale, hold_out });
const preset = (id: number, label: string, is_builtin = true): BreathCyclePreset => ({
  id,
  label,
  description: `${label} breath`,
  pattern: phases(4, 0, 4, 0),
  is_builtin,
});
const PRESETS = [preset(1, "Calm"), preset(2, "Box"), preset(3, "Relax"), preset(4, "Deep"), preset(7, "Mine", false)];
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
  get_distribution_platform: { value: "SelfUpdating" },
  get_streaks_aggregation: { value: streaks },
  get_todays_streak_completion_progress: { value: { MinSessionCount: { target: 3, current: 0, progress: 0 } } },
  "plugin:log|log": { value: null },
});

/** The settings window at its default size, in the given theme. */
async function openSettings({
  theme = "light",
  settings = onboarded(),
  size = { width: 1224, height: 880 },
  initScript,
}: {
  theme?: "light" | "dark";
  settings?: Settings;
  size?: { width: number; height: number };
  initScript?: string;
} = {}): Promise<Page> {
  const page = await openWindow(browser.context, browser.url, "settings", settingsReplies(settings), { time: STATS_NOW, initScript });
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.emulateMedia({ colorScheme: theme });
  await page.setViewportSize(size);
  return page;
}

describe("the settings window", () => {
  // White at half strength in the dark theme; in the light one the text colour at 60 %, which reads at 4.5:1 on the card.
  it.each([
    { theme: "light" as const, letters: [10, 10, 10], alpha: 153 },
    { theme: "dark" as const, letters: [255, 255, 255], alpha: 128 },
  ])("draws the streak card's weekday letters and rest day faded in the $theme theme", async ({ theme, letters, alpha }) => {
    const page = await openSettings({ theme });
    await openSection(page, "Statistics");
    const days = page.getByTestId("streak-day");
    await expect.poll(() => days.nth(1).locator('[data-entry="rest"]').count()).toBe(1);
    const near = ([r, g, b, a]: Rgba) => [r, g, b].every((v, i) => Math.abs(v - letters[i]!) <= 12) && Math.abs(a - alpha) <= 2;
    // Wednesday is neither practised nor rested: the plain letter.
    await expect.poll(async () => near(await colourOf(days.nth(2).locator("span").last()))).toBe(true);
    await expect.poll(async () => near(await colourOf(days.nth(1).locator('[data-entry="rest"]')))).toBe(true);
    // Monday's practised letter keeps its green.
    const [r, g, b] = await colourOf(days.nth(0).locator("span").last());
    expect(g).toBeGreaterThan(r + 60);
    expect(g).toBeGreaterThan(b + 60);
    await page.close();
  });

  it("keeps the section column clear of the caption buttons, scrolled or not", async () => {
    const page = await openSettings();
    await openSection(page, "Statistics");
    const buttons = await boxOf(page.locator('[data-slot="caption-buttons"]'));
    expect(buttons.bottom).toBe(32);
    const column = page.getByTestId("section-column");
    await expect.poll(async () => (await boxOf(column)).top).toBeGreaterThanOrEqual(buttons.bottom);
    await expect
      .poll(async () => await boxOf(page.getByRole("heading", { level: 1 })))
      .toSatisfy((box: Box) => box.top >= buttons.bottom + 12);

    // The chart's headline scrolled to the column's top edge stays below the buttons.
    const headline = page.getByTestId("chart-headline");
    await headline.evaluate((el) => el.scrollIntoView({ block: "start" }));
    await expect.poll(() => column.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
    const maximize = await boxOf(page.getByRole("button", { name: "Maximize" }));
    await expect.poll(async () => overlaps(await boxOf(headline), maximize)).toBe(false);
    // Whatever sits under the maximize button is the button itself.
    const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest("button")?.getAttribute("aria-label") ?? null, [
      (maximize.left + maximize.right) / 2,
      (maximize.top + maximize.bottom) / 2,
    ] as const);
    expect(hit).toBe("Maximize");
    await page.close();
  });

  it("shows the preset grid in two columns at the default size and in one where the form is narrower", async () => {
    const columns = async (page: Page) =>
      new Set(
        await page
          .getByTestId("section-column")
          .locator("button[aria-pressed]")
          .evaluateAll((els) => els.map((el) => Math.round(el.getBoundingClientRect().left))),
      ).size;
    const page = await openSettings();
    await openSection(page, "Breathing Prompt");
    await expect.poll(() => columns(page)).toBe(2);
    // The form is 24 px narrower than the window: below 896 px it holds one column.
    await page.setViewportSize({ width: 900, height: 880 });
    await expect.poll(() => columns(page)).toBe(1);
    await page.close();
  });

  it("gives the sidebar, the section column and the playlist dialog's preset list the thin scroll bar", async () => {
    // Low enough that all three have to scroll.
    const page = await openSettings({ size: { width: 1224, height: 300 } });
    const scrollbarWidth = (locator: Locator) =>
      locator.evaluate((el) => {
        const style = getComputedStyle(el);
        const borders = parseFloat(style.borderLeftWidth) + parseFloat(style.borderRightWidth);
        return { scrolls: el.scrollHeight > el.clientHeight, width: (el as HTMLElement).offsetWidth - el.clientWidth - borders };
      });
    await openSection(page, "All playlists");
    await expect
      .poll(() => scrollbarWidth(page.getByRole("navigation", { name: "Settings sections" })))
      .toEqual({ scrolls: true, width: 10 });
    await page.getByRole("button", { name: /^Morning/ }).click();
    await expect.poll(() => scrollbarWidth(page.getByTestId("section-column"))).toEqual({ scrolls: true, width: 10 });
    await page.getByRole("button", { name: "Change preset" }).first().click();
    const list = page.getByRole("dialog", { name: "Choose a breathing preset" }).getByTestId("preset-list");
    await expect.poll(() => scrollbarWidth(list)).toEqual({ scrolls: true, width: 10 });
    await page.close();
  });

  it.each([
    {
      name: "a static pattern takes it, keeping its countdown and rounds",
      pattern: { Static: { preset_id: 2, countdown_seconds: 6, rounds: 3 } },
      takes: true,
    },
    { name: "a playlist pattern stays as it is", pattern: { Playlist: { playlist_id: 4 } }, takes: false },
  ])("a preset created in the presets section becomes the active pattern: $name", async ({ pattern, takes }) => {
    const page = await openSettings({ settings: { ...onboarded(), pattern }, size: { width: 900, height: 640 } });
    await openSection(page, "Breath pattern presets");
    const created = { ...preset(8, "Evening", false), description: "" };
    await setReply(page, "breath_cycle_preset_create", { value: created });
    await setReply(page, "breath_cycle_preset_find_all", { value: [...PRESETS, created] });
    await page.getByRole("button", { name: "Create preset" }).click();
    const dialog = page.getByRole("dialog", { name: "Create breathing preset" });
    await expect.poll(async () => await dialog.innerText()).toContain("It will be saved and become your active pattern.");
    await dialog.getByRole("textbox", { name: "Name" }).fill("Evening");
    await dialog.getByRole("button", { name: "Save preset" }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    await expect.poll(() => page.getByTestId("preset-row").count()).toBe(6);

    const saved = async () => (await callsOf(page, "save_settings")).map((call) => (call.args.newSettings as Settings).pattern);
    if (takes) {
      await expect.poll(saved).toEqual([{ Static: { preset_id: 8, countdown_seconds: 6, rounds: 3 } }]);
      await expect.poll(() => page.getByTestId("preset-row").filter({ hasText: "Evening" }).innerText()).toMatch(/current/i);
    } else {
      // Nothing to wait for: the save would follow the create's answer within the same turn of the page.
      await page.getByRole("button", { name: "Create preset" }).waitFor();
      await expect.poll(async () => await saved()).toEqual([]);
    }
    await page.close();
  });

  it("shows a short text in its frame when a section throws, and logs it", async () => {
    // The statistics chart measures itself with a ResizeObserver; from the switch on, that throws.
    const initScript = `{
      const Original = window.ResizeObserver;
      window.ResizeObserver = class extends Original {
        constructor(callback) {
          if (window.__breakResizeObserver) throw new Error("resize observer broke");
          super(callback);
        }
      };
    }`;
    const page = await openSettings({ initScript });
    await expect.poll(() => page.getByRole("heading", { level: 1 }).count()).toBe(1);
    await page.evaluate(() => ((window as unknown as { __breakResizeObserver: boolean }).__breakResizeObserver = true));
    await entry(page, "Statistics").click();
    await expect
      .poll(() => page.getByTestId("view-failed").innerText())
      .toBe("Something went wrong. Please report it to support@tolviapp.io.");
    // The frame stays: its drag strip and caption buttons.
    await expect.poll(async () => await page.getByTestId("drag-region").count()).toBe(1);
    await expect.poll(async () => await page.getByRole("button", { name: "Close" }).isVisible()).toBe(true);
    await expect
      .poll(async () => (await callsOf(page, "plugin:log|log")).map((call) => [call.args.level, call.args.message]))
      .toEqual([[5, expect.stringMatching(/^the settings view failed: Error: resize observer broke/) as unknown]]);
    await expect.poll(async () => await callsOf(page, "close_prompt")).toEqual([]);
    await page.close();
  });
});

describe("the drag regions", () => {
  it("double clicks in the notification window ask for the maximize every window may ask for", async () => {
    const page = await openWindow(browser.context, browser.url, "notification");
    page.on("pageerror", (error) => pageErrors.push(error));
    const root = page.getByTestId("view-root");
    await root.waitFor();
    await root.dblclick({ position: { x: 20, y: 20 } });
    const commands = async () =>
      (await page.evaluate(() => (window as unknown as { __fakeNative: { calls: { cmd: string }[] } }).__fakeNative.calls))
        .map((call) => call.cmd)
        .filter((cmd) => cmd.startsWith("plugin:window|"));
    // A double click is two presses that do not move: no drag, and the second asks for the maximize.
    await expect.poll(commands).toEqual(["plugin:window|internal_toggle_maximize"]);
    await page.close();
  });
});

// No countdown, two rounds: of a 4 s inhale and exhale (Calm), or of 3 s for each of the four phases (Box).
const CALM = 1;
const BOX = 2;
const promptSettings = (visualization: Settings["visuals"]["visualization"], fullscreen = false, preset_id = CALM): Settings => ({
  ...Settings.default(),
  pattern: { Static: { preset_id, countdown_seconds: 0, rounds: 2 } },
  visuals: { fullscreen, visualization },
});
const ORB_3D = { Orb3DVisualization: {} };
const FLAT = { FlatOrbVisualization: { orb_animation_mode: "Default" as const, orb_unevenness: 0 } };

const promptReplies = (settings: Settings): Record<string, Reply> => ({
  load_settings: { value: settings },
  take_queued_breathing_pattern: { value: null },
  breath_cycle_preset_find_by_id: {
    byId: { [CALM]: { value: preset(CALM, "Calm") }, [BOX]: { value: { ...preset(BOX, "Box"), pattern: phases(3, 3, 3, 3) } } },
  },
  get_todays_streak_completion_progress: { value: { MinSessionCount: { target: 3, current: 1, progress: 33 } } },
  breath_session_stats_create: { value: { id: 1 } },
  close_prompt: { value: null },
  "plugin:log|log": { value: null },
});

/** A prompt window of its real size with its clock stopped, triggered once. */
async function triggerPrompt(
  label: "breathing_prompt" | "micro_breath_reminders",
  replies: Record<string, Reply>,
  initScript?: string,
): Promise<Page> {
  const page = await openWindow(browser.context, browser.url, label, replies, { initScript });
  page.on("pageerror", (error) => pageErrors.push(error));
  const size = label === "breathing_prompt" ? 480 : 220;
  await page.setViewportSize({ width: size, height: size });
  await page.clock.pauseAt(new Date("2026-03-02T09:01:00Z"));
  await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
  await emit(page, "scheduler_triggered", { Triggered: label === "breathing_prompt" ? "BreathingPrompt" : "MicroBreath" });
  return page;
}

describe("the breathing prompt", () => {
  // In the window's compact layout, at their largest (the hold after the inhale), down the middle
  // with the texts hidden (their boxes stay): the lowest orb pixel lies above the instruction.
  it.each([
    { name: "3D orb", visualization: ORB_3D },
    { name: "flat orb", visualization: FLAT },
  ])("keeps the $name at its largest above the instruction and the round counter", async ({ visualization }) => {
    const page = await triggerPrompt("breathing_prompt", promptReplies(promptSettings(visualization, false, BOX)));
    await expect.poll(() => page.getByTestId("orb-count").count()).toBe(1);
    await untilBreathing(page);
    // Jumps leave a few frames only: the 3D orb is drawn in software. Its frames ease towards
    // the full size the hold has from its start.
    await page.clock.fastForward(3_500);
    for (let i = 0; i < 4; i++) await page.clock.fastForward(100);
    await expect.poll(async () => await page.getByTestId("instruction").innerText()).toBe("HOLD");
    await expect.poll(async () => await page.getByTestId("round-counter").innerText()).toBe("1 / 2");
    const instruction = await boxOf(page.getByTestId("instruction"));

    for (const id of ["orb-count", "instruction", "round-counter"]) {
      await page.getByTestId(id).evaluate((el) => ((el as HTMLElement).style.visibility = "hidden"));
    }
    await page.clock.fastForward(50);
    const column = await drawnPixels(page, { x: 240, y: 0, width: 1, height: 480 });
    const background = column[470]!;
    const orb = ([r, g, b]: Rgba) => Math.hypot(r - background[0], g - background[1], b - background[2]) > 60 && b > g;
    const rows = column.flatMap((pixel, y) => (orb(pixel) ? [y] : []));
    expect(rows.length).toBeGreaterThan(150);
    expect(Math.max(...rows)).toBeLessThan(instruction.top);
    await page.close();
  });

  // The count is read against the sphere behind it at every moment of a breath: through the
  // second round of Box (the first fades in with its block), every 200 ms, the count's colour as
  // drawn against each pixel of its glyphs' box, drawn again with the count hidden.
  it("draws the 3D orb's count at 4.5:1 or more against the orb behind it, inhaling, holding, exhaling and holding", async () => {
    const page = await triggerPrompt("breathing_prompt", promptReplies(promptSettings(ORB_3D, false, BOX)));
    const count = page.getByTestId("orb-count");
    await expect.poll(() => page.getByTestId("orb-canvas").count()).toBe(1);
    // One frame each 100 ms: the orb eases towards its targets by no more than 100 ms a frame,
    // and the player moves on by one phase a frame. What a frame renders is read once it has.
    const frame = async () => {
      await page.clock.fastForward(100);
      await settle(page);
    };
    const shown = (id: string) => page.evaluate((testId) => document.querySelector(`[data-testid="${testId}"]`)?.textContent, id);
    for (let i = 0; (await shown("round-counter")) !== "2 / 2"; i++) {
      expect(i).toBeLessThan(150);
      await frame();
    }
    const phases: string[] = [];
    const lowest: number[] = [];
    for (let sample = 0; sample < 60; sample++) {
      const instruction = (await shown("instruction")) ?? "";
      if (phases.at(-1) !== instruction) phases.push(instruction);
      const colour = await colourOf(count);
      const glyphs = await count.evaluate((el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        const { x, y, width, height } = range.getBoundingClientRect();
        (el as HTMLElement).style.visibility = "hidden";
        return { x, y, width, height };
      });
      const behind = await drawnPixels(page, glyphs);
      await count.evaluate((el) => ((el as HTMLElement).style.visibility = ""));
      const at = phases.length - 1;
      lowest[at] = Math.min(lowest[at] ?? Infinity, lowestContrast(colour, behind));
      await frame();
      await frame();
    }
    expect(phases).toEqual(["Inhale", "Hold", "Exhale", "Hold"]);
    for (const ratio of lowest) expect(ratio).toBeGreaterThanOrEqual(4.5);
    await page.close();
  }, 240_000);

  it.each([
    { fullscreen: true, radius: "0px", alpha: 0.97 },
    { fullscreen: false, radius: "26px", alpha: 0.95 },
  ])("draws its error page as the window is shown: full screen $fullscreen", async ({ fullscreen, radius, alpha }) => {
    const replies = promptReplies(promptSettings(FLAT, fullscreen));
    replies.breath_cycle_preset_find_by_id = { error: "Entity with id 1 not found" };
    const page = await triggerPrompt("breathing_prompt", replies);
    await expect.poll(() => page.getByText(/^Something went wrong while starting/).count()).toBe(1);
    const root = page.getByTestId("view-root");
    await expect.poll(async () => await root.evaluate((el) => getComputedStyle(el).borderTopLeftRadius)).toBe(radius);
    const [r, g, b, a] = await colourOf(root, "backgroundColor");
    // The palette's mauve 900, #16111f.
    expect([r, g, b]).toEqual([0x16, 0x11, 0x1f]);
    expect(Math.abs(a / 255 - alpha)).toBeLessThan(0.01);
    await page.close();
  });

  it.each([
    { label: "breathing_prompt" as const, window: "BreathingPrompt" },
    { label: "micro_breath_reminders" as const, window: "MicroBreath" },
  ])("$label: a view that throws logs it, shows a short text, closes its prompt and plays the next one", async ({ label, window }) => {
    // The 3D orb watches its size; here that throws until the test lets it be.
    const initScript = `{
      const Original = window.ResizeObserver;
      window.__breakResizeObserver = true;
      window.ResizeObserver = class extends Original {
        constructor(callback) {
          if (window.__breakResizeObserver) throw new Error("resize observer broke");
          super(callback);
        }
      };
    }`;
    const settings = promptSettings(ORB_3D);
    settings.micro_reminders = { ...settings.micro_reminders, preset_id: null, rounds: 1 };
    const page = await triggerPrompt(label, promptReplies(settings), initScript);
    // React reports the caught error on the console; the page itself goes on.
    await expect
      .poll(() => page.getByTestId(label === "breathing_prompt" ? "view-root" : "view-failed").innerText())
      .toContain("Something went wrong. Please report it to support@tolviapp.io.");
    await expect.poll(async () => (await callsOf(page, "close_prompt")).map((call) => call.args)).toEqual([{ window }]);
    const logged = (await callsOf(page, "plugin:log|log")).map((call) => [call.args.level, call.args.message]);
    expect(logged).toEqual([[5, expect.stringMatching(new RegExp(`^the ${label} view failed: Error: resize observer broke`)) as unknown]]);

    // The native side hides the window and says so; the next prompt starts afresh.
    await page.evaluate(() => ((window as unknown as { __breakResizeObserver: boolean }).__breakResizeObserver = false));
    await emit(page, "scheduler_closed", { Closed: window });
    await emit(page, "scheduler_triggered", { Triggered: window });
    await page.clock.fastForward(1_500);
    await expect.poll(() => page.getByTestId("orb-canvas").count()).toBe(1);
    await expect.poll(async () => await page.getByTestId("view-failed").count()).toBe(0);
    await expect.poll(async () => await page.getByText(/^Something went wrong/).count()).toBe(0);
    await page.close();
  });
});
