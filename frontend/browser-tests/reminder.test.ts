import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import type { BreathSessionStatsCreatePayload } from "@/bridge/types";
import {
  advanceUntil,
  callsOf,
  emit,
  listenerCount,
  openWindow,
  setReply,
  settle,
  sharedBrowser,
  untilBreathing,
  type Reply,
} from "./harness";

const browser = sharedBrowser();

const START = new Date("2026-03-02T09:00:00Z");

// An exception thrown in a page fails the test that caused it.
let pageErrors: Error[] = [];
afterEach(() => {
  expect(pageErrors).toEqual([]);
  pageErrors = [];
});

/**
 * Opens a window with its clock stopped: page time moves only when a test moves it. The page is
 * small, as the windows are, so that each animation frame the clock runs costs little.
 */
async function openPaused(label: string, replies: Record<string, Reply> = {}, options: { initScript?: string } = {}): Promise<Page> {
  const page = await openWindow(browser.context, browser.url, label, replies, options);
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.setViewportSize({ width: 480, height: 360 });
  await page.clock.pauseAt(new Date(START.getTime() + 60_000));
  return page;
}

const text = (page: Page, testId: string) => page.getByTestId(testId).first().innerText();
const count = async (page: Page, cmd: string) => (await callsOf(page, cmd)).length;
const visible = (page: Page, name: string) => page.getByText(name, { exact: true }).isVisible();

// A short static pattern: a 3 s countdown, then two rounds of 2 s in and 2 s out.
const promptSettings = (() => {
  const settings = Settings.default();
  settings.pattern = { Static: { preset_id: 1, countdown_seconds: 3, rounds: 2 } };
  settings.visuals = { fullscreen: false, visualization: { FlatOrbVisualization: { orb_animation_mode: "Uneven", orb_unevenness: 20 } } };
  return settings;
})();

const progress = { MinSessionCount: { target: 3, current: 1, progress: 33 } };

const promptReplies = (overrides: Record<string, Reply> = {}): Record<string, Reply> => ({
  load_settings: { value: promptSettings },
  take_queued_breathing_pattern: { value: null },
  breath_cycle_preset_find_by_id: {
    byId: {
      "1": {
        value: { id: 1, label: "Calm", description: "", pattern: { inhale: 2, hold_in: 0, exhale: 2, hold_out: 0 }, is_builtin: true },
      },
    },
  },
  get_todays_streak_completion_progress: { value: progress },
  breath_session_stats_create: { value: { id: 1 } },
  close_prompt: { value: null },
  snooze_prompt: { value: null },
  "plugin:log|log": { value: null },
  ...overrides,
});

/** Opens the prompt window and triggers a prompt; resolves once its countdown shows. */
async function startPrompt(replies = promptReplies()): Promise<Page> {
  const page = await openPaused("breathing_prompt", replies);
  await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
  await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
  await expect.poll(() => page.getByTestId("countdown-number").count()).toBe(1);
  return page;
}

/** Settings for a prompt of one round and no countdown, for tests of what comes after it. */
function oneRound(change: (settings: Settings) => void = () => {}): Settings {
  const settings = structuredClone(promptSettings);
  settings.pattern = { Static: { preset_id: 1, countdown_seconds: 0, rounds: 1 } };
  change(settings);
  return settings;
}

/** Plays a prompt of `settings` to the end of its last breath out. */
async function playToEnd(replies: Record<string, Reply>): Promise<Page> {
  const page = await openPaused("breathing_prompt", replies);
  await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
  await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
  await playUntil(page, "1 / 1", "EXHALE");
  return page;
}

async function sessions(page: Page): Promise<BreathSessionStatsCreatePayload[]> {
  return (await callsOf(page, "breath_session_stats_create")).map((call) => call.args.entity as BreathSessionStatsCreatePayload);
}

/**
 * Plays on until the given round counter and instruction show. The phases last 2 s, so the clock
 * moves in quarter seconds unless a test needs to stop closer to a phase's start.
 */
async function playUntil(page: Page, counter: string, instruction: string, step = 250) {
  const shown = () =>
    page.evaluate(() =>
      ["round-counter", "instruction"].map((id) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`)?.innerText),
    );
  await advanceUntil(page, async () => JSON.stringify(await shown()) === JSON.stringify([counter, instruction]), { step });
}

describe("the notification window", () => {
  it("counts a card down from 00:29 and answers Start now once", async () => {
    const page = await openPaused("notification", { "plugin:event|emit": { value: null } });
    await expect.poll(() => listenerCount(page, "notification")).toBe(1);
    await emit(page, "notification", { notification_type: "BreathingPrompt", duration: 30 });

    await expect.poll(() => text(page, "preamble-countdown")).toBe("00:29");
    await expect.poll(() => page.getByTestId("notification-card").innerText()).toContain("Take a breath — 00:29");
    await expect.poll(() => visible(page, "Get ready for your breathing exercise.")).toBe(true);
    for (const shown of ["00:28", "00:27", "00:26"]) {
      await page.clock.runFor(1_000);
      await expect.poll(() => text(page, "preamble-countdown")).toBe(shown);
    }

    // Close keys are taken and do nothing here.
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Start now" }).click();
    await expect.poll(() => callsOf(page, "plugin:event|emit")).toHaveLength(1);
    await expect
      .poll(async () => (await callsOf(page, "plugin:event|emit"))[0]!.args)
      .toEqual({
        event: "breathing_prompt_preamble_notification_action",
        payload: "StartNow",
      });
    await advanceUntil(page, async () => (await page.getByTestId("notification-card").count()) === 0);
    await expect.poll(() => count(page, "plugin:event|emit")).toBe(1);
    await page.close();
  });

  it("keeps a second card when the first is answered, though both events carry one listener id", async () => {
    const page = await openPaused("notification", { "plugin:event|emit": { value: null } });
    await expect.poll(() => listenerCount(page, "notification")).toBe(1);
    await emit(page, "notification", { notification_type: "BreathingPrompt", duration: 30 });
    await page.clock.runFor(10_000);
    await emit(page, "notification", { notification_type: "BreathingPrompt", duration: 30 });
    await expect.poll(() => page.getByTestId("notification-card").count()).toBe(1);
    await page.clock.runFor(5_000);

    await page.getByRole("button", { name: "+ 2 min" }).click();
    // The second card shows once the first has left, counting from its own start.
    await advanceUntil(
      page,
      async () => (await page.getByTestId("preamble-countdown").count()) === 1 && (await text(page, "preamble-countdown")) === "00:29",
    );
    await expect.poll(async () => (await callsOf(page, "plugin:event|emit")).map((c) => c.args.payload)).toEqual([{ Snooze: 120 }]);

    // It leaves 29 s after its own arrival, with about 5 s still on its countdown.
    // One second at a time: each second of the countdown starts once the previous value is shown.
    for (let second = 0; second < 23; second++) await page.clock.runFor(1_000);
    await expect.poll(() => text(page, "preamble-countdown")).toMatch(/^00:0[5-7]$/);
    await advanceUntil(page, async () => (await page.getByTestId("notification-card").count()) === 0, { step: 100, max: 1_500 });
    await page.clock.runFor(10_000);
    await expect.poll(() => count(page, "plugin:event|emit")).toBe(1);
    await page.close();
  });
});

describe("the breathing prompt", () => {
  it("plays the countdown and the rounds, records one finished session and closes the prompt", async () => {
    const page = await startPrompt();
    await expect.poll(() => page.getByTestId("view-root").getAttribute("data-view")).toBe("breathing_prompt");
    await expect.poll(() => text(page, "instruction")).toBe("GET READY TO INHALE IN...");
    await expect.poll(() => text(page, "round-counter")).toBe("1 / 1");
    await expect.poll(() => text(page, "countdown-number")).toBe("3");
    await page.clock.runFor(1_000);
    await expect.poll(() => text(page, "countdown-number")).toBe("2");
    // Linux gets the opaque background meant for Windows: no desktop blurs what is behind it.
    const background = () => page.getByTestId("view-root").evaluate((el) => getComputedStyle(el).backgroundColor);
    await expect.poll(() => background()).toMatch(/^(rgba\(22, 17, 31, 0\.95\)|oklab\(.+ \/ 0\.95\)|color\(srgb .+ \/ 0\.95\))$/);

    await playUntil(page, "1 / 2", "INHALE");
    await expect.poll(() => page.getByTestId("orb-disc").count()).toBe(1);
    await playUntil(page, "1 / 2", "EXHALE");
    await playUntil(page, "2 / 2", "INHALE");
    await expect.poll(() => sessions(page)).toEqual([]);

    // Through the end screen: the session's times come from its record, not from this wait.
    await advanceUntil(page, async () => (await count(page, "close_prompt")) === 1, { step: 500 });
    const [session, ...more] = await sessions(page);
    expect(more).toEqual([]);
    expect(session!.started_date).toBe("2026-03-02T09:01:00.000Z");
    expect(session!.completion_type).toBe("finished");
    // Its 11 s of phases, and the half second the countdown takes to fade out, which the first
    // breath in waits for (it starts once its orb is drawn), and a few frames.
    const elapsed = Date.parse(session!.completed_date!) - Date.parse(session!.started_date);
    expect(elapsed).toBeGreaterThanOrEqual(11_500);
    expect(elapsed).toBeLessThan(11_800);
    expect(session!.sequences).toEqual([
      {
        phases: [
          { phase_type: "countdown", duration_ms: 3_000, completion_rate: 1 },
          { phase_type: "inhale", duration_ms: 2_000, completion_rate: 1 },
          { phase_type: "exhale", duration_ms: 2_000, completion_rate: 1 },
          { phase_type: "inhale", duration_ms: 2_000, completion_rate: 1 },
          { phase_type: "exhale", duration_ms: 2_000, completion_rate: 1 },
        ],
      },
    ]);
    await expect.poll(async () => (await callsOf(page, "close_prompt"))[0]!.args).toEqual({ window: "BreathingPrompt" });
    // Today's progress before the session and again after its record.
    await expect.poll(() => count(page, "get_todays_streak_completion_progress")).toBe(2);
    await expect.poll(() => count(page, "snooze_prompt")).toBe(0);

    await emit(page, "scheduler_closed", { Closed: "BreathingPrompt" });
    await expect.poll(() => page.getByTestId("view-root").count()).toBe(0);
    await page.close();
  });

  it("Skip records one skipped session at once, says goodbye and closes 1,600 ms later", async () => {
    const page = await startPrompt();
    await playUntil(page, "1 / 2", "EXHALE", 50);
    await page.clock.runFor(1_000);
    const clicked = await page.evaluate(() => new Date().toISOString());
    await page.getByRole("button", { name: "Skip" }).click();

    await expect.poll(() => sessions(page)).toHaveLength(1);
    const [session] = await sessions(page);
    expect(session!.completion_type).toBe("skipped");
    expect(session!.completed_date).toBe(clicked);
    const rates = session!.sequences[0]!.phases.map((p) => p.completion_rate);
    expect(rates.slice(0, 2)).toEqual([1, 1]);
    expect(rates[2]).toBeGreaterThan(0.4);
    expect(rates[2]).toBeLessThan(0.6);
    expect(rates.slice(3)).toEqual([0, 0]);

    await advanceUntil(page, () => visible(page, "See you later!"), { step: 20, max: 1_000 });
    await page.clock.runFor(1_000);
    await expect.poll(() => count(page, "close_prompt")).toBe(0);
    await advanceUntil(page, async () => (await count(page, "close_prompt")) === 1, { step: 20, max: 1_000 });
    await expect.poll(() => sessions(page)).toHaveLength(1);
    await page.close();
  });

  it("Snooze records one snoozed session and asks for the prompt again in 120 s", async () => {
    const page = await startPrompt();
    await page.getByRole("button", { name: "Snooze 2 min" }).click();
    await expect.poll(() => sessions(page)).toHaveLength(1);
    await expect.poll(async () => (await sessions(page))[0]!.completion_type).toBe("snoozed");
    await advanceUntil(page, () => visible(page, "2 min"), { step: 20, max: 1_000 });
    await advanceUntil(page, async () => (await count(page, "snooze_prompt")) === 1, { step: 100, max: 2_000 });
    await expect.poll(async () => (await callsOf(page, "snooze_prompt"))[0]!.args).toEqual({ delaySeconds: 120 });
    await expect.poll(() => count(page, "close_prompt")).toBe(0);
    await page.close();
  });

  it("Escape ends the prompt with a goodbye and records nothing", async () => {
    const page = await startPrompt();
    await playUntil(page, "1 / 2", "INHALE");
    await page.keyboard.press("Escape");
    await advanceUntil(page, () => visible(page, "See you later!"), { step: 20, max: 1_000 });
    await advanceUntil(page, async () => (await count(page, "close_prompt")) === 1, { step: 100, max: 2_000 });
    await page.clock.runFor(20_000);
    await expect.poll(() => sessions(page)).toEqual([]);
    await page.close();
  });

  it("plays a fresh session for a new trigger, and the earlier goodbye's close never reaches it", async () => {
    const page = await startPrompt();
    await page.getByRole("button", { name: "Skip" }).click();
    await advanceUntil(page, () => visible(page, "See you later!"), { step: 20, max: 1_000 });
    await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    await advanceUntil(page, async () => (await page.getByTestId("countdown-number").count()) === 1, { step: 20, max: 1_000 });
    await page.clock.runFor(2_000);
    await expect.poll(() => count(page, "close_prompt")).toBe(0);

    await playUntil(page, "1 / 2", "INHALE");
    await page.getByRole("button", { name: "Skip" }).click();
    await expect.poll(() => sessions(page)).toHaveLength(2);
    await expect.poll(async () => (await sessions(page)).map((s) => s.completion_type)).toEqual(["skipped", "skipped"]);
    await advanceUntil(page, async () => (await count(page, "close_prompt")) === 1, { step: 100, max: 2_500 });
    await page.close();
  });

  it("shows the error page when the pattern cannot be resolved; Escape still closes", async () => {
    const page = await openPaused(
      "breathing_prompt",
      promptReplies({ breath_cycle_preset_find_by_id: { error: "Entity with id 1 not found" } }),
    );
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    await expect.poll(() => page.getByTestId("view-root").innerText()).toContain("support@tolviapp.io");
    await page.keyboard.press("Escape");
    await advanceUntil(page, async () => (await count(page, "close_prompt")) === 1, { step: 100, max: 2_000 });
    await expect.poll(() => page.getByTestId("view-root").innerText()).toContain("support@tolviapp.io");
    await page.close();
  });
});

describe("the first breath of a prompt", () => {
  const ORBS = {
    "3D orb": { visualization: { Orb3DVisualization: {} }, element: "orb-canvas" },
    "flat orb": { visualization: promptSettings.visuals.visualization, element: "orb-disc" },
  } as const;
  const STALL_MS = 5_000;
  // How many frames have run with an orb on the page: the orb's own callbacks come after this
  // count's in a frame.
  const watchOrb = `{
    window.__orbFrames = 0;
    const count = () => {
      if (document.querySelector(".breathing-orb")) window.__orbFrames++;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  }`;

  // The page is made to draw late: the frame after the one that first draws the orb comes 5 s
  // on, as when a software renderer builds the orb's shaders on a busy machine. The breath in
  // starts on that frame, whatever came before it (a countdown or nothing), and what the
  // session records is what was shown.
  it.each([
    { orb: "3D orb" as const, countdown: 3, before: "a 3 s countdown" },
    { orb: "flat orb" as const, countdown: 3, before: "a 3 s countdown" },
    { orb: "3D orb" as const, countdown: 0, before: "nothing" },
    { orb: "flat orb" as const, countdown: 0, before: "nothing" },
  ])("starts with the $orb's first drawn frame, however late, after $before", async ({ orb, countdown }) => {
    const settings = oneRound((s) => {
      s.pattern = { Static: { preset_id: 1, countdown_seconds: countdown, rounds: 1 } };
      s.visuals.visualization = ORBS[orb].visualization;
    });
    const page = await openPaused("breathing_prompt", promptReplies({ load_settings: { value: settings } }), {
      initScript: watchOrb,
    });
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    // Its first frame draws it, and takes 5 s.
    const orbFrames = () => page.evaluate(() => (window as unknown as { __orbFrames: number }).__orbFrames);
    await advanceUntil(page, async () => (await orbFrames()) === 1, { step: 16, max: 10_000 });
    await expect.poll(() => page.getByTestId(ORBS[orb].element).count()).toBe(1);
    await page.clock.fastForward(STALL_MS);
    await settle(page);
    // A 2 s breath in reads 3 at its first instant, then 2 and 1.
    const shown = async () => [await text(page, "instruction"), await text(page, "orb-count")];
    await expect.poll(shown).toEqual(["INHALE", "3"]);
    await untilBreathing(page);
    await page.clock.runFor(700);
    await expect.poll(shown).toEqual(["INHALE", "2"]);

    await page.getByRole("button", { name: "Skip" }).click();
    await expect.poll(() => sessions(page)).toHaveLength(1);
    const rates = (await sessions(page))[0]!.sequences[0]!.phases.map((phase) => [phase.phase_type, phase.completion_rate]);
    expect(rates.slice(0, -2)).toEqual(countdown ? [["countdown", 1]] : []);
    const [[, inhale], [, exhale]] = rates.slice(-2) as [[string, number], [string, number]];
    expect(inhale).toBeGreaterThan(0.3);
    expect(inhale).toBeLessThan(0.5);
    expect(exhale).toBe(0);
    await page.close();
  });

  // Its shaders are built as it first draws, which the prompt does not leave for the orb's first
  // frame on the page; the program hears first that the page will be busy meanwhile.
  it("builds the 3D orb's shaders, and draws with them, while the countdown's first number shows", async () => {
    const settings = oneRound((s) => {
      s.pattern = { Static: { preset_id: 1, countdown_seconds: 3, rounds: 1 } };
      s.visuals.visualization = ORBS["3D orb"].visualization;
    });
    const watchGl = `{
      window.__gl = [];
      for (const name of ["compileShader", "drawArrays"]) {
        const original = WebGL2RenderingContext.prototype[name];
        WebGL2RenderingContext.prototype[name] = function (...args) {
          const number = document.querySelector('[data-testid="countdown-number"]');
          window.__gl.push([name, this.canvas.isConnected ? "on the page" : number ? number.textContent : "none"]);
          return original.apply(this, args);
        };
      }
      const post = window.webkit.messageHandlers.tolvi.postMessage;
      window.webkit.messageHandlers.tolvi.postMessage = function (text) {
        if (JSON.parse(text).cmd === "expect_busy_page") window.__gl.push(["expect_busy_page", "sent"]);
        return post.call(this, text);
      };
    }`;
    const page = await openPaused("breathing_prompt", promptReplies({ load_settings: { value: settings } }), { initScript: watchGl });
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    await playUntil(page, "1 / 1", "INHALE", 100);
    await untilBreathing(page);
    const all = await page.evaluate(() => (window as unknown as { __gl: [string, string][] }).__gl);
    expect(all[0]).toEqual(["expect_busy_page", "sent"]);
    expect(all.filter(([name]) => name === "expect_busy_page")).toHaveLength(1);
    const calls = all.slice(1);
    const first = calls.filter(([, when]) => when !== "on the page");
    expect(new Set(first.map(([name, when]) => `${name} ${when}`))).toEqual(new Set(["compileShader 3", "drawArrays 3"]));
    expect(calls.filter(([name, when]) => name === "compileShader" && when === "on the page")).toEqual([]);
    expect(calls.some(([name, when]) => name === "drawArrays" && when === "on the page")).toBe(true);
    await page.close();
  });
});

describe("a playlist prompt", () => {
  const presets = {
    "1": {
      value: {
        id: 1,
        label: "Calm",
        description: "Slow and even",
        pattern: { inhale: 2, hold_in: 0, exhale: 2, hold_out: 0 },
        is_builtin: true,
      },
    },
    "2": {
      value: {
        id: 2,
        label: "Box",
        description: "Four sides",
        pattern: { inhale: 1, hold_in: 1, exhale: 1, hold_out: 1 },
        is_builtin: true,
      },
    },
  };
  const playlistReplies = (fullscreen: boolean) => {
    const settings = structuredClone(promptSettings);
    settings.pattern = { Playlist: { playlist_id: 5 } };
    settings.visuals.fullscreen = fullscreen;
    return promptReplies({
      load_settings: { value: settings },
      breath_cycle_preset_find_by_id: { byId: presets },
      playlist_find_by_id: {
        byId: {
          "5": {
            value: {
              id: 5,
              name: "Evening wind-down",
              description: "",
              countdown_seconds: 2,
              sections: [
                { breath_cycle_preset_id: 1, rounds: 1, seq: 0 },
                { breath_cycle_preset_id: 2, rounds: 2, seq: 1 },
              ],
            },
          },
        },
      },
    });
  };
  const cards = (page: Page) => page.getByTestId("playlist-side-list").getByRole("button");

  it("lists its entries beside the orb in full screen, lights the played one and jumps on a click", async () => {
    const page = await openPaused("breathing_prompt", playlistReplies(true));
    await page.setViewportSize({ width: 1280, height: 800 });
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    await expect.poll(() => page.getByTestId("playlist-side-list").isVisible()).toBe(true);

    const list = page.getByTestId("playlist-side-list");
    const lines = (value: string) => value.replace(/\n+/g, "\n");
    await expect.poll(async () => lines(await list.innerText())).toMatch(/^PLAYLIST\nEvening wind-down\n/);
    await expect
      .poll(async () => (await cards(page).allInnerTexts()).map(lines))
      .toEqual(["Countdown for 2 sec\nGet ready to start your session", "Calm\nSlow and even", "Box\nFour sides"]);
    await page.clock.runFor(1_000);
    const active = () => cards(page).evaluateAll((els) => els.map((el) => el.getAttribute("data-active")));
    await expect.poll(() => active()).toEqual(["true", "false", "false"]);
    const fill = (i: number) =>
      cards(page)
        .nth(i)
        .getByTestId("section-progress")
        .evaluate((el) => (el as HTMLElement).style.width);
    await expect.poll(async () => Number.parseFloat(await fill(0))).toBeGreaterThan(40);
    await expect.poll(() => fill(1)).toBe("0%");

    await cards(page).nth(2).click();
    await advanceUntil(
      page,
      async () => (await text(page, "round-counter")) === "1 / 2" && (await text(page, "instruction")) === "INHALE",
      { step: 50, max: 2_000 },
    );
    await expect.poll(() => active()).toEqual(["false", "false", "true"]);
    await expect.poll(() => fill(0)).toBe("0%");
    await page.close();
  });

  it("has no side list in the compact layout", async () => {
    const page = await openPaused("breathing_prompt", playlistReplies(false));
    await page.setViewportSize({ width: 480, height: 480 });
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    await expect.poll(() => page.getByTestId("countdown-number").count()).toBe(1);
    await expect.poll(() => page.getByTestId("playlist-side-list").isVisible()).toBe(false);
    await page.close();
  });
});

describe("the breathing prompt's data", () => {
  it("plays a queued pattern over the settings' one", async () => {
    const page = await openPaused(
      "breathing_prompt",
      promptReplies({ take_queued_breathing_pattern: { value: { Static: { preset_id: 1, countdown_seconds: 0, rounds: 3 } } } }),
    );
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    // No countdown in the queued pattern: the orb comes first.
    await expect.poll(() => page.getByTestId("round-counter").count()).toBe(1);
    await expect.poll(() => text(page, "round-counter")).toBe("1 / 3");
    await expect.poll(() => text(page, "instruction")).toBe("INHALE");
    await expect.poll(() => page.getByTestId("countdown-number").count()).toBe(0);
    await page.close();
  });

  it("writes a failed session record to the program's log and still ends the prompt", async () => {
    const page = await startPrompt(promptReplies({ breath_session_stats_create: { error: "Storage error: disk I/O error" } }));
    await page.getByRole("button", { name: "Skip" }).click();
    await expect.poll(() => callsOf(page, "plugin:log|log")).toHaveLength(1);
    await expect
      .poll(async () => (await callsOf(page, "plugin:log|log"))[0]!.args)
      .toMatchObject({ level: 5, message: "Storage error: disk I/O error" });
    await advanceUntil(page, async () => (await count(page, "close_prompt")) === 1, { step: 100, max: 2_000 });
    await page.close();
  });
});

describe("the breathing prompt's error page", () => {
  /** Triggers a prompt whose preset cannot be read; resolves once its error page shows. */
  async function failedPrompt(): Promise<Page> {
    const page = await openPaused(
      "breathing_prompt",
      promptReplies({ breath_cycle_preset_find_by_id: { error: "Storage error: database is locked" } }),
    );
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    await expect.poll(() => page.getByText(/^Something went wrong while starting/).count()).toBe(1);
    return page;
  }

  it("closes its prompt by itself after a few seconds, each failed prompt counting its own", async () => {
    const page = await failedPrompt();
    await page.clock.runFor(5_000);
    await expect.poll(() => count(page, "close_prompt")).toBe(0);
    // A new trigger that fails too starts its own seconds.
    await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    await expect.poll(() => count(page, "breath_cycle_preset_find_by_id")).toBe(2);
    await page.clock.runFor(3_000);
    await expect.poll(() => count(page, "close_prompt")).toBe(0);
    await advanceUntil(page, async () => (await count(page, "close_prompt")) === 1, { step: 100, max: 3_500 });
    await expect.poll(async () => (await callsOf(page, "close_prompt"))[0]!.args).toEqual({ window: "BreathingPrompt" });

    await emit(page, "scheduler_closed", { Closed: "BreathingPrompt" });
    await expect.poll(() => page.getByText(/^Something went wrong/).count()).toBe(0);
    await page.clock.runFor(10_000);
    await expect.poll(() => count(page, "close_prompt")).toBe(1);
    await page.close();
  });

  it("offers a button that closes the prompt at once", async () => {
    const page = await failedPrompt();
    await page.getByRole("button", { name: "Close" }).click();
    await expect.poll(() => callsOf(page, "close_prompt")).toHaveLength(1);
    await emit(page, "scheduler_closed", { Closed: "BreathingPrompt" });
    await page.clock.runFor(10_000);
    await expect.poll(() => count(page, "close_prompt")).toBe(1);
    await page.close();
  });
});

describe("the micro breath", () => {
  // The flat orb: the micro breath plays alike with either, and the 3D orb,
  // drawn in software here, has tests of its own.
  const microSettings = (rounds: number) => {
    const settings = Settings.default();
    settings.micro_reminders = { enabled: true, interval_minutes: 15, rounds };
    settings.visuals.visualization = { FlatOrbVisualization: { orb_animation_mode: "Uneven", orb_unevenness: 20 } };
    return settings;
  };

  it("plays 4 s in and 4 s out for its rounds, fades out and closes itself", async () => {
    const page = await openPaused("micro_breath_reminders", { load_settings: { value: microSettings(1) }, close_prompt: { value: null } });
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "MicroBreath" });
    await expect.poll(() => page.getByTestId("orb-count").count()).toBe(1);
    await expect.poll(() => text(page, "orb-count")).toBe("5");

    await page.clock.runFor(7_000);
    await expect.poll(() => count(page, "close_prompt")).toBe(0);
    await advanceUntil(page, async () => (await count(page, "close_prompt")) === 1, { step: 100, max: 3_000 });
    await expect.poll(async () => (await callsOf(page, "close_prompt"))[0]!.args).toEqual({ window: "MicroBreath" });
    await advanceUntil(page, async () => (await page.getByTestId("micro-orb").count()) === 0, { step: 50, max: 1_000 });
    await expect.poll(() => count(page, "breath_cycle_preset_find_by_id")).toBe(0);
    await page.close();
  });

  it("closes at once when its settings cannot be read, so reminders go on", async () => {
    const page = await openPaused("micro_breath_reminders", { load_settings: { error: "broken" }, close_prompt: { value: null } });
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "MicroBreath" });
    await expect.poll(() => callsOf(page, "close_prompt")).toHaveLength(1);
    await expect.poll(() => page.getByTestId("micro-orb").count()).toBe(0);
    await page.close();
  });

  it("ends early on a double click on the orb", async () => {
    const page = await openPaused("micro_breath_reminders", { load_settings: { value: microSettings(4) }, close_prompt: { value: null } });
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "MicroBreath" });
    await expect.poll(() => page.getByTestId("micro-orb-overlay").count()).toBe(1);
    await page.clock.runFor(3_000);
    await page.getByTestId("micro-orb-overlay").dispatchEvent("click");
    await page.getByTestId("micro-orb-overlay").dispatchEvent("click");
    await advanceUntil(page, async () => (await count(page, "close_prompt")) === 1, { step: 50, max: 1_000 });
    await page.clock.runFor(40_000);
    await expect.poll(() => count(page, "close_prompt")).toBe(1);
    await page.close();
  });
});

describe("the session end screen", () => {
  const before = { MinSessionCount: { target: 3, current: 2, progress: 66.66666666666667 } };
  const after = { MinSessionCount: { target: 3, current: 3, progress: 100 } };
  // What is on screen, without the copies kept for screen readers.
  const shown = (page: Page, testId: string) =>
    page.getByTestId(testId).evaluate((el) => {
      const copy = el.cloneNode(true) as HTMLElement;
      copy.querySelectorAll(".sr-only").forEach((hidden) => hidden.remove());
      return copy.textContent;
    });

  it("rolls today's progress to the goal after a natural end, celebrates it, then closes the prompt", async () => {
    const page = await playToEnd(
      promptReplies({ load_settings: { value: oneRound() }, get_todays_streak_completion_progress: { value: before } }),
    );
    await expect.poll(() => count(page, "get_todays_streak_completion_progress")).toBe(1);
    await setReply(page, "get_todays_streak_completion_progress", { value: after });

    await advanceUntil(page, async () => (await page.getByTestId("streak-end-screen").count()) === 1, { step: 50 });
    const shownAt = await page.evaluate(() => performance.now());
    await expect.poll(() => shown(page, "end-ring-percent")).toBe("67%");
    await expect.poll(() => shown(page, "end-pill")).toBe("2/3daily breath sessions");
    await expect.poll(() => count(page, "breath_session_stats_create")).toBe(1);

    await page.clock.runFor(2_800);
    await expect.poll(() => shown(page, "end-ring-percent")).toBe("100%");
    await expect.poll(() => shown(page, "end-pill")).toBe("3/3daily breath sessions");
    await advanceUntil(page, () => visible(page, "Todays goal has been reached!"), { step: 50, max: 1_500 });
    await expect.poll(() => page.getByTestId("streak-end-screen").locator("svg.lucide-zap").count()).toBe(1);
    await expect.poll(() => count(page, "close_prompt")).toBe(0);

    // Close to the end at once, then in small steps.
    await page.clock.runFor(shownAt + 6_400 - (await page.evaluate(() => performance.now())));
    await expect.poll(() => count(page, "close_prompt")).toBe(0);
    await advanceUntil(page, async () => (await count(page, "close_prompt")) === 1, { step: 50, max: 1_000 });
    const closedAfter = (await page.evaluate(() => performance.now())) - shownAt;
    expect(closedAfter).toBeGreaterThanOrEqual(6_600);
    expect(closedAfter).toBeLessThan(6_750);
    await expect.poll(async () => (await callsOf(page, "close_prompt"))[0]!.args).toEqual({ window: "BreathingPrompt" });
    await page.close();
  });

  it("comes though the store is still keeping the session's record", async () => {
    const settings = oneRound((s) => (s.streak_settings.enabled = false));
    const page = await playToEnd(promptReplies({ load_settings: { value: settings }, breath_session_stats_create: { held: true } }));
    await advanceUntil(page, async () => (await page.getByTestId("poem-end-screen").count()) === 1, { step: 250, max: 30_000 });
    await expect.poll(() => count(page, "breath_session_stats_create")).toBe(1);
    await page.close();
  });

  it("closes with a check mark and a poem when streaks are off", async () => {
    const settings = oneRound((s) => (s.streak_settings.enabled = false));
    const page = await playToEnd(promptReplies({ load_settings: { value: settings } }));
    await advanceUntil(page, async () => (await page.getByTestId("poem-end-screen").count()) === 1, { step: 50 });
    const shownAt = await page.evaluate(() => performance.now());
    await expect.poll(async () => (await page.getByTestId("poem").innerText()).split("\n").filter(Boolean)).toHaveLength(3);
    await advanceUntil(page, async () => (await count(page, "close_prompt")) === 1, { step: 250, max: 4_500 });
    const closedAfter = (await page.evaluate(() => performance.now())) - shownAt;
    expect(closedAfter).toBeGreaterThanOrEqual(3_650);
    await page.close();
  });
});

describe("the 3D orb", () => {
  const orbReplies = () => {
    const settings = structuredClone(promptSettings);
    settings.visuals.visualization = { Orb3DVisualization: {} };
    return promptReplies({ load_settings: { value: settings } });
  };

  /** The colour on screen at a point of the page, read back from a screenshot. */
  async function pixelAt(page: Page, x: number, y: number): Promise<number[]> {
    const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 } });
    return page.evaluate(async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = 1;
      const context = canvas.getContext("2d")!;
      context.drawImage(image, 0, 0);
      return [...context.getImageData(0, 0, 1, 1).data];
    }, png.toString("base64"));
  }

  it("draws a sphere at the canvas's centre with WebGL2, and its shaders build", async () => {
    const page = await startPrompt(orbReplies());
    // Small, so that drawing in software keeps up.
    await page.setViewportSize({ width: 160, height: 160 });
    const orbMessages: string[] = [];
    page.on("console", (message) => {
      if (message.text().startsWith("[orb3d]")) orbMessages.push(message.text());
    });
    await playUntil(page, "1 / 2", "INHALE");
    // Past the content's fade-in.
    await page.clock.runFor(600);
    await expect.poll(() => page.getByTestId("orb-disc").count()).toBe(0);
    await expect.poll(() => drawsSphere(page)).toBe(true);
    expect(orbMessages).toEqual([]);
    await page.close();
  });

  /** Whether the canvas's centre shows the sphere; the count over it is hidden first. */
  async function drawsSphere(page: Page): Promise<boolean> {
    await page.getByTestId("orb-count").evaluate((el) => ((el as HTMLElement).style.visibility = "hidden"));
    await page.clock.runFor(100);
    const rect = (testId: string) => page.getByTestId(testId).evaluate((el) => el.getBoundingClientRect().toJSON() as DOMRect);
    const box = await rect("orb-canvas");
    const root = await rect("view-root");
    const centre = await pixelAt(page, box.x + box.width / 2, box.y + box.height / 2);
    const background = await pixelAt(page, root.x + 40, root.y + root.height - 40);
    // The breathing palette is violet: more blue than green.
    return Math.hypot(...centre.slice(0, 3).map((v, i) => v - background[i]!)) > 60 && centre[2]! > centre[1]!;
  }

  it("draws again with the same look once a lost context is restored", async () => {
    const page = await startPrompt(orbReplies());
    await page.setViewportSize({ width: 160, height: 160 });
    await playUntil(page, "1 / 2", "INHALE");
    await page.clock.runFor(600);
    // A lost context offers no extensions, so the test keeps the one it will restore with.
    await page.getByTestId("orb-canvas").evaluate((canvas) => {
      (window as unknown as { loseContext: unknown }).loseContext = (canvas as HTMLCanvasElement)
        .getContext("webgl2")!
        .getExtension("WEBGL_lose_context");
    });
    const context = (action: "loseContext" | "restoreContext") =>
      page.evaluate((name) => (window as unknown as { loseContext: WEBGL_lose_context }).loseContext[name](), action);
    const visibility = () => page.getByTestId("orb-canvas").evaluate((canvas) => (canvas as HTMLElement).style.visibility);

    await context("loseContext");
    await expect.poll(visibility).toBe("hidden");
    await page.clock.runFor(100);
    await expect.poll(() => page.getByTestId("orb-count").isVisible()).toBe(true);
    await context("restoreContext");
    await expect.poll(visibility).toBe("");
    await expect.poll(() => drawsSphere(page)).toBe(true);
    await page.close();
  });

  it.each([
    {
      name: "no WebGL2 context can be had",
      initScript: `{
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
          return type === "webgl2" ? null : getContext.call(this, type, ...rest);
        };
      }`,
      message: undefined,
    },
    {
      name: "its shaders do not build",
      initScript: `{
        const shaderSource = WebGL2RenderingContext.prototype.shaderSource;
        WebGL2RenderingContext.prototype.shaderSource = function (shader, source) {
          shaderSource.call(this, shader, source.replace("void main", "void broken"));
        };
      }`,
      message: "[orb3d] shader compile failed:",
    },
  ])("falls back to the uneven flat orb where $name", async ({ initScript, message }) => {
    const page = await openPaused("breathing_prompt", orbReplies(), { initScript });
    const orbMessages: string[] = [];
    page.on("console", (m) => {
      if (m.text().startsWith("[orb3d]")) orbMessages.push(m.text());
    });
    await expect.poll(() => listenerCount(page, "scheduler_triggered")).toBe(1);
    await emit(page, "scheduler_triggered", { Triggered: "BreathingPrompt" });
    await playUntil(page, "1 / 2", "INHALE");
    await expect.poll(() => page.getByTestId("orb-disc").count()).toBe(1);
    await expect.poll(() => page.getByTestId("orb-canvas").count()).toBe(0);
    await page.clock.runFor(1_000);
    await expect.poll(() => page.getByTestId("orb-disc").evaluate((el) => (el as HTMLElement).style.borderRadius)).toMatch(/ \/ /);
    expect(orbMessages.map((text) => text.split("\n")[0]!.slice(0, 30))).toEqual(message ? [message.slice(0, 30)] : []);
    await page.close();
  });
});
