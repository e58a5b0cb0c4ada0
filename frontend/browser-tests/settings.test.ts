import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import type { BreathCyclePreset, Playlist } from "@/bridge/types";
import { advanceUntil, callsOf, emit, listenerCount, openWindow, pauseClock, setReply, sharedBrowser, type Reply } from "./harness";
import { entry, onboarded, openSection } from "./settings-window";

const browser = sharedBrowser();

let pageErrors: Error[] = [];
afterEach(() => {
  expect(pageErrors).toEqual([]);
  pageErrors = [];
});

const phases = (inhale: number, hold_in: number, exhale: number, hold_out: number) => ({ inhale, hold_in, exhale, hold_out });
const PRESETS: BreathCyclePreset[] = [
  { id: 1, label: "Calm", description: "Even breath", pattern: phases(4, 0, 4, 0), is_builtin: true },
  { id: 2, label: "4-7-8", description: "Relax", pattern: phases(4, 7, 8, 0), is_builtin: true },
  { id: 3, label: "Box", description: "Square", pattern: phases(4, 4, 4, 4), is_builtin: true },
  { id: 7, label: "Mine", description: "", pattern: phases(5, 1, 5, 1), is_builtin: false },
];
const PLAYLIST: Playlist = {
  id: 4,
  name: "Morning",
  description: "Wake up",
  countdown_seconds: 3,
  sections: [
    { breath_cycle_preset_id: 1, rounds: 2, seq: 0 },
    { breath_cycle_preset_id: 3, rounds: 6, seq: 1 },
  ],
};

const replies = (settings: Settings, overrides: Record<string, Reply> = {}): Record<string, Reply> => ({
  load_settings: { value: settings },
  save_settings: { value: null },
  breath_cycle_preset_find_all: { value: PRESETS },
  breath_cycle_preset_find_by_id: { byId: Object.fromEntries(PRESETS.map((p) => [String(p.id), { value: p }])) },
  playlist_find_all: { value: [PLAYLIST] },
  list_available_shortcuts: { error: "`shortcuts list` unavailable on this platform: not found" },
  "plugin:window|close": { value: null },
  "plugin:window|maximize": { value: null },
  "plugin:event|emit": { value: null },
  ...overrides,
});

async function open(settings = onboarded(), overrides: Record<string, Reply> = {}, platform = "linux"): Promise<Page> {
  const page = await openWindow(browser.context, browser.url, "settings", replies(settings, overrides), { platform });
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.setViewportSize({ width: 900, height: 640 });
  return page;
}

const saved = async (page: Page): Promise<Settings[]> => (await callsOf(page, "save_settings")).map((c) => c.args.newSettings as Settings);

const lastSaved = async (page: Page): Promise<Settings | undefined> => (await saved(page)).at(-1);

async function choose(page: Page, combobox: string, option: string): Promise<void> {
  await page.getByRole("combobox", { name: combobox }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

describe("the settings frame", () => {
  it("draws the caption buttons on linux: Minimize and Close hide the window, Maximize maximizes", async () => {
    const page = await open();
    await page.getByRole("button", { name: "Minimize" }).click();
    await page.getByRole("button", { name: "Maximize" }).click();
    await page.getByRole("button", { name: "Close" }).click();
    await expect.poll(async () => (await callsOf(page, "plugin:window|close")).length).toBe(2);
    await expect.poll(() => callsOf(page, "plugin:window|maximize")).toHaveLength(1);
    await expect.poll(async () => (await callsOf(page, "plugin:window|close"))[0]!.args).toEqual({ label: "settings" });
    await page.close();
  });

  it("puts caption buttons of 46 by 32 px in the top-right corner and the section's label at 18 px", async () => {
    const page = await open();
    const boxes = () =>
      page.locator('[data-slot="caption-buttons"] button').evaluateAll((all) =>
        all.map((button) => {
          const r = button.getBoundingClientRect();
          return { label: button.getAttribute("aria-label"), width: r.width, height: r.height, top: r.top, right: r.right };
        }),
      );
    await expect.poll(boxes).toEqual([
      { label: "Minimize", width: 46, height: 32, top: 0, right: 808 },
      { label: "Maximize", width: 46, height: 32, top: 0, right: 854 },
      { label: "Close", width: 46, height: 32, top: 0, right: 900 },
    ]);
    const label = page.getByRole("heading", { level: 1 });
    await expect.poll(() => label.evaluate((el) => getComputedStyle(el).fontSize)).toBe("18px");
    await page.close();
  });

  it("asks to close on Escape while the settings show, unless a pop-up takes the key", async () => {
    const page = await open();
    await entry(page, "Visuals").click();
    await page.getByRole("combobox", { name: "Visualization Settings" }).click();
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("option").count()).toBe(0);
    await expect.poll(() => callsOf(page, "plugin:window|close")).toHaveLength(0);
    await page.keyboard.press("Escape");
    await expect.poll(async () => (await callsOf(page, "plugin:window|close")).length).toBe(1);
    await page.close();
  });

  it("shows the skeleton until the page's own load answers", async () => {
    const page = await open(onboarded(), { load_settings: { value: onboarded() } });
    await expect.poll(() => page.getByRole("navigation", { name: "Settings sections" }).count()).toBe(1);
    // Two loads: the gate's and the settings page's.
    await expect.poll(() => callsOf(page, "load_settings")).toHaveLength(2);
    await expect.poll(() => page.getByTestId("settings-skeleton").count()).toBe(0);
    await page.close();
  });
});

describe("the sidebar", () => {
  it("lists the groups of linux, moves between sections and keeps a collapsed group's section shown", async () => {
    const page = await open();
    const nav = page.getByRole("navigation", { name: "Settings sections" });
    await expect.poll(() => page.getByRole("heading", { level: 1 }).innerText()).toBe("Breathing Prompt");
    await expect.poll(() => nav.getByText("Automation").count()).toBe(0);
    await expect.poll(() => nav.getByText("New!").isVisible()).toBe(true);
    await expect.poll(() => nav.getByText("1.3.2").isVisible()).toBe(true);

    await openSection(page, "Active Hours");
    await nav.getByRole("button", { name: "Schedule" }).click();
    await expect.poll(() => entry(page, "Reminder Interval").count()).toBe(0);
    await expect.poll(() => page.getByRole("heading", { level: 1 }).innerText()).toBe("Active Hours");
    await expect.poll(() => nav.getByRole("button", { name: "Schedule" }).getAttribute("aria-expanded")).toBe("false");
    await nav.getByRole("button", { name: "Schedule" }).click();
    await expect.poll(() => entry(page, "Reminder Interval").count()).toBe(1);

    await openSection(page, "Updates");
    await openSection(page, "Statistics");
    await page.close();
  });

  it("on macos has the Automation group with Shortcuts alone", async () => {
    const page = await open(onboarded(), {}, "macos");
    await openSection(page, "Shortcuts");
    const group = page.getByTestId("sidebar-group-automation");
    await expect.poll(() => group.getByRole("listitem").allInnerTexts()).toEqual(["Shortcuts"]);
    // No caption buttons on macos: its own window buttons sit in the sidebar.
    await expect.poll(() => page.getByRole("button", { name: "Maximize" }).count()).toBe(0);
    await expect.poll(() => page.getByRole("button", { name: "Full screen" }).count()).toBe(1);
    await page.close();
  });
});

describe("each kind of control saves the edited settings at once", () => {
  it.each([
    {
      section: "General",
      act: (page: Page) => page.getByRole("switch", { name: "Launch at login" }).click(),
      check: (s: Settings) => s.launch_at_login === false,
    },
    {
      section: "Micro Reminders",
      act: async (page: Page) => {
        await page.getByRole("slider", { name: "Every" }).focus();
        await page.keyboard.press("ArrowRight");
      },
      check: (s: Settings) => s.micro_reminders.interval_minutes === 16,
    },
    {
      section: "Visuals",
      act: (page: Page) => choose(page, "Visualization Settings", "Orb"),
      check: (s: Settings) =>
        JSON.stringify(s.visuals.visualization) ===
        JSON.stringify({ FlatOrbVisualization: { orb_animation_mode: "Uneven", orb_unevenness: 20 } }),
    },
    {
      section: "Reminder Interval",
      act: (page: Page) => page.getByRole("button", { name: "Random" }).click(),
      check: (s: Settings) => JSON.stringify(s.scheduler.interval) === JSON.stringify({ mode: "random", min_minutes: 20, max_minutes: 60 }),
    },
    {
      section: "Active Hours",
      act: (page: Page) => page.getByRole("switch", { name: "Limit to time window" }).click(),
      check: (s: Settings) => s.scheduler.active_hours?.start === 9 && s.scheduler.active_hours.end === 18,
    },
    {
      section: "Smart Pause",
      act: (page: Page) => page.getByRole("switch", { name: "Pause during meetings & calls" }).click(),
      check: (s: Settings) => !s.auto_pause.enabled,
    },
    {
      section: "Streak Settings",
      act: (page: Page) => choose(page, "Rest days", "Fixed rest days"),
      check: (s: Settings) =>
        JSON.stringify(s.streak_settings.criteria.break_days) === JSON.stringify({ FixedRestDays: { rest_days: ["Sat", "Sun"] } }),
    },
    {
      section: "Breathing Prompt",
      act: (page: Page) => page.getByRole("button", { name: /^4-7-8/ }).click(),
      check: (s: Settings) => JSON.stringify(s.pattern) === JSON.stringify({ Static: { preset_id: 2, countdown_seconds: 10, rounds: 8 } }),
    },
  ])("$section", async ({ section, act, check }) => {
    const page = await open();
    await openSection(page, section);
    await act(page);
    await expect.poll(async () => (await saved(page)).length).toBe(1);
    const sent = (await lastSaved(page))!;
    expect(check(sent)).toBe(true);
    // Everything else goes back as it was loaded.
    expect(sent.completed_onboarding).toBe(true);
    await page.clock.runFor(400);
    await expect.poll(() => saved(page)).toHaveLength(1);
    await page.close();
  });

  it("the streak goal slider stores fractions in steps of 5 %", async () => {
    const page = await open();
    await openSection(page, "Streak Settings");
    await choose(page, "Streak day", "Completion rate");
    const slider = page.getByRole("slider", { name: "At least" });
    await expect.poll(() => slider.getAttribute("aria-valuenow")).toBe("70");
    await slider.focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(async () => (await lastSaved(page))?.streak_settings.criteria.min_completion).toEqual({ CompletionRate: 0.75 });
    await page.close();
  });
});

describe("breath pattern presets", () => {
  it("creates, edits and deletes a preset of the user's", async () => {
    // Under a playlist pattern a new preset does not become the active one, so it can be deleted again.
    const page = await open({ ...onboarded(), pattern: { Playlist: { playlist_id: 4 } } });
    await openSection(page, "Breath pattern presets");
    await expect.poll(() => page.getByTestId("preset-row").count()).toBe(4);
    await expect.poll(() => page.getByRole("button", { name: "Edit Calm" }).count()).toBe(0);

    // Create: a blank name keeps the button disabled; blanks are trimmed.
    const created: BreathCyclePreset = { id: 8, label: "Evening", description: "Slow", pattern: phases(4, 0, 4, 0), is_builtin: false };
    await setReply(page, "breath_cycle_preset_create", { value: created });
    await setReply(page, "breath_cycle_preset_find_all", { value: [...PRESETS, created] });
    await page.getByRole("button", { name: "Create preset" }).click();
    const dialog = page.getByRole("dialog", { name: "Create breathing preset" });
    await dialog.getByRole("textbox", { name: "Name" }).fill("   ");
    await expect.poll(() => dialog.getByRole("button", { name: "Save preset" }).isDisabled()).toBe(true);
    await dialog.getByRole("textbox", { name: "Name" }).fill("  Evening ");
    await dialog.getByRole("textbox", { name: /Description/ }).fill(" Slow ");
    await expect.poll(() => dialog.getByRole("slider", { name: "Hold in" }).getAttribute("aria-valuenow")).toBe("0");
    await dialog.getByRole("button", { name: "Save preset" }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    await expect
      .poll(async () => (await callsOf(page, "breath_cycle_preset_create"))[0]!.args)
      .toEqual({
        entity: { label: "Evening", description: "Slow", pattern: phases(4, 0, 4, 0) },
      });
    await expect.poll(() => page.getByTestId("preset-row").count()).toBe(5);

    // Edit: the dialog shows the preset's own values; a refusal keeps it open with the fixed text.
    await page.getByRole("button", { name: "Edit Mine" }).click();
    const edit = page.getByRole("dialog", { name: "Edit breathing preset" });
    await expect.poll(() => edit.getByRole("textbox", { name: "Name" }).inputValue()).toBe("Mine");
    await expect.poll(() => edit.getByRole("slider", { name: "Inhale" }).getAttribute("aria-valuenow")).toBe("5");
    await setReply(page, "breath_cycle_preset_update", { error: "Entity with id 7 is readonly" });
    await edit.getByRole("textbox", { name: "Name" }).fill("Mine too");
    await edit.getByRole("button", { name: "Save changes" }).click();
    await expect.poll(() => edit.getByRole("alert").innerText()).toBe("Could not update preset");
    await setReply(page, "breath_cycle_preset_update", { value: null });
    await edit.getByRole("button", { name: "Save changes" }).click();
    await expect.poll(() => edit.count()).toBe(0);
    await expect
      .poll(async () => (await callsOf(page, "breath_cycle_preset_update")).at(-1)!.args)
      .toEqual({
        entity: { ...PRESETS[3], label: "Mine too" },
      });

    // Delete: both lists are fetched again.
    const playlistFetches = (await callsOf(page, "playlist_find_all")).length;
    await setReply(page, "breath_cycle_preset_delete", { value: null });
    await setReply(page, "breath_cycle_preset_find_all", { value: PRESETS.slice(0, 3) });
    await page.getByRole("button", { name: "Delete Evening" }).click();
    const remove = page.getByRole("dialog", { name: "Delete preset" });
    await expect.poll(() => remove.innerText()).toContain("Delete Evening? This can’t be undone.");
    await remove.getByRole("button", { name: "Delete preset" }).click();
    await expect.poll(() => remove.count()).toBe(0);
    await expect.poll(async () => (await callsOf(page, "breath_cycle_preset_delete"))[0]!.args).toEqual({ id: 8 });
    await expect.poll(() => page.getByTestId("preset-row").count()).toBe(3);
    await expect.poll(async () => (await callsOf(page, "playlist_find_all")).length).toBeGreaterThan(playlistFetches);
    await expect.poll(() => saved(page)).toHaveLength(0);
    await page.close();
  });

  it("will not delete the current preset", async () => {
    const settings = { ...onboarded(), pattern: { Static: { preset_id: 7, countdown_seconds: 10, rounds: 8 } } };
    const page = await open(settings);
    await openSection(page, "Breath pattern presets");
    await page.getByRole("button", { name: "Delete Mine" }).click();
    const remove = page.getByRole("dialog", { name: "Delete preset" });
    await expect.poll(() => remove.getByText("This preset is currently being used.").isVisible()).toBe(true);
    await expect.poll(() => remove.getByRole("button", { name: "Delete preset" }).count()).toBe(0);
    await page.close();
  });
});

describe("playlists", () => {
  it("edits a playlist and saves it whole 300 ms after the last edit", async () => {
    const page = await open(onboarded(), { playlist_update: { value: null } });
    await openSection(page, "All playlists");
    await page.getByRole("button", { name: /^Morning/ }).click();
    const name = page.getByRole("textbox", { name: "Name" });
    await expect.poll(() => name.inputValue()).toBe("Morning");

    // Typed and undone within 300 ms of page time, however long the typing takes: nothing is sent.
    await pauseClock(page);
    await name.fill("Morningx");
    await name.fill("Morning");
    await page.clock.runFor(500);
    await expect.poll(() => callsOf(page, "playlist_update")).toHaveLength(0);
    await page.clock.resume();

    await name.fill("Mornings");
    await page.getByRole("button", { name: "Remove section" }).first().click();
    await page.getByRole("button", { name: "Add Section" }).click();
    await page.getByRole("option", { name: /^4-7-8/ }).click();
    await expect.poll(() => page.getByTestId("playlist-section-row").count()).toBe(2);
    await expect.poll(async () => (await callsOf(page, "playlist_update")).length).toBeGreaterThan(0);
    // Any edit still waiting for its 300 ms goes out now.
    await page.clock.runFor(400);
    await expect
      .poll(async () => (await callsOf(page, "playlist_update")).at(-1)!.args)
      .toEqual({
        entity: {
          id: 4,
          name: "Mornings",
          description: "Wake up",
          countdown_seconds: 3,
          sections: [
            { breath_cycle_preset_id: 3, rounds: 6, seq: 0 },
            { breath_cycle_preset_id: 2, rounds: 4, seq: 1 },
          ],
        },
      });

    // A section's preset and rounds change through its dialog.
    await page.getByRole("button", { name: "Change preset" }).first().click();
    const dialog = page.getByRole("dialog", { name: "Choose a breathing preset" });
    await dialog.getByRole("button", { name: /^Calm/ }).click();
    await dialog.getByRole("slider", { name: "Rounds" }).focus();
    await page.keyboard.press("Home");
    await expect.poll(() => dialog.getByText("Off", { exact: true }).isVisible()).toBe(true);
    await dialog.getByRole("button", { name: "Use this preset" }).click();
    await expect
      .poll(async () => (await callsOf(page, "playlist_update")).at(-1)!.args)
      .toEqual({
        entity: expect.objectContaining({
          sections: [
            { breath_cycle_preset_id: 1, rounds: 0, seq: 0 },
            { breath_cycle_preset_id: 2, rounds: 4, seq: 1 },
          ],
        }) as unknown,
      });

    await page.getByRole("main").getByRole("button", { name: "All playlists" }).click();
    await expect.poll(() => page.getByRole("button", { name: "Create playlist" }).count()).toBe(1);
    await expect.poll(() => saved(page)).toHaveLength(0);
    await page.close();
  });

  it("creates a playlist and opens it; a refused create says so", async () => {
    const created = { ...PLAYLIST, id: 9, name: "Untitled playlist", description: "", countdown_seconds: 0, sections: [] };
    const page = await open(onboarded(), { playlist_create: { error: "Storage error: locked" } });
    await openSection(page, "All playlists");
    await page.getByRole("button", { name: "Create playlist" }).click();
    await expect.poll(() => page.getByRole("alert").innerText()).toBe("Could not create playlist");

    await setReply(page, "playlist_create", { value: created });
    await setReply(page, "playlist_find_all", { value: [PLAYLIST, created] });
    await page.getByRole("button", { name: "Create playlist" }).click();
    await expect.poll(() => page.getByRole("textbox", { name: "Name" }).inputValue()).toBe("Untitled playlist");
    await expect
      .poll(async () => (await callsOf(page, "playlist_create")).at(-1)!.args)
      .toEqual({
        entity: { name: "Untitled playlist", description: "", countdown_seconds: 0, sections: [] },
      });
    await expect.poll(() => page.getByText("No sections yet. Add one to start building this playlist.").isVisible()).toBe(true);
    await page.close();
  });
});

describe("a settings page made again", () => {
  const handOvers = async (page: Page) =>
    (await callsOf(page, "keep_page_state")).map((c) => c.args as { state: unknown; renewable: boolean });

  /**
   * What the program does after a prompt: once the page is at rest and has handed over what it
   * shows (each of `shown` named in it), it is replaced by a new page that starts from that.
   */
  async function madeAgain(page: Page, settings: Settings, overrides: Record<string, Reply>, shown: string[]): Promise<Page> {
    const ready = async () => {
      const last = (await handOvers(page)).at(-1);
      return last?.renewable === true && shown.every((text) => JSON.stringify(last.state).includes(text)) ? last.state : undefined;
    };
    await expect.poll(ready, { message: `a hand-over at rest naming ${shown.join(", ")}` }).toBeDefined();
    const kept = await ready();
    await page.close();
    return open(settings, { ...overrides, kept_page_state: { value: kept } });
  }
  const renewing = { keep_page_state: { value: null } };

  it("keeps what the streak editors remember of each kind", async () => {
    const start = onboarded();
    start.streak_settings.criteria.min_completion = { CompletionRate: 0.8 };
    const first = await open(start, renewing);
    await openSection(first, "Streak Settings");
    await choose(first, "Streak day", "Breath cycles");
    await first.getByRole("slider", { name: "Per week" }).focus();
    await first.keyboard.press("End");
    await choose(first, "Rest days", "Fixed rest days");
    const criteria = async (page: Page) => (await lastSaved(page))?.streak_settings.criteria;
    await expect
      .poll(() => criteria(first))
      .toEqual({ min_completion: { BreathCycles: 20 }, break_days: { FixedRestDays: { rest_days: ["Sat", "Sun"] } } });

    const second = await madeAgain(first, (await lastSaved(first))!, renewing, ["CompletionRate", "DynamicSkipDays"]);
    await expect.poll(() => second.getByRole("heading", { level: 1 }).innerText()).toBe("Streak Settings");
    await choose(second, "Streak day", "Completion rate");
    await choose(second, "Rest days", "Flexible skip days");
    await expect
      .poll(() => criteria(second))
      .toEqual({ min_completion: { CompletionRate: 0.8 }, break_days: { DynamicSkipDays: { allowed: 6 } } });
    await second.close();
  });

  it("keeps a refused create's line, and a playlist's refused edits without sending them again", async () => {
    const refusing = {
      ...renewing,
      playlist_create: { error: "Storage error: locked" },
      playlist_update: { error: "Invalid argument: preset 3 not found" },
    };
    const first = await open(onboarded(), refusing);
    await openSection(first, "All playlists");
    await first.getByRole("button", { name: "Create playlist" }).click();
    await expect.poll(() => first.getByRole("alert").innerText()).toBe("Could not create playlist");

    const second = await madeAgain(first, onboarded(), refusing, ["Could not create playlist"]);
    await expect.poll(() => second.getByRole("alert").innerText()).toBe("Could not create playlist");
    await second.getByRole("button", { name: /^Morning/ }).click();
    await second.getByRole("textbox", { name: "Name" }).fill("Evening");
    await expect.poll(() => callsOf(second, "playlist_update")).toHaveLength(1);

    const third = await madeAgain(second, onboarded(), refusing, ["Evening"]);
    const name = third.getByRole("textbox", { name: "Name" });
    await expect.poll(() => name.inputValue()).toBe("Evening");
    // What was refused is not sent again; the next different edit is.
    await pauseClock(third);
    await third.clock.runFor(1_000);
    await expect.poll(() => callsOf(third, "playlist_update")).toHaveLength(0);
    await third.clock.resume();
    await name.fill("Evenings");
    await expect
      .poll(async () => (await callsOf(third, "playlist_update")).at(-1)?.args)
      .toEqual({ entity: { ...PLAYLIST, name: "Evenings" } });
    await third.close();
  });
});

describe("shortcuts", () => {
  it("lists the available shortcuts, marks a missing one and binds another", async () => {
    const settings = { ...onboarded(), shortcuts: { BreathingStarted: [{ name: "Gone" }] } };
    const page = await open(settings, { list_available_shortcuts: { value: [{ name: "Focus" }, { name: "Lights" }] } }, "macos");
    await openSection(page, "Shortcuts");
    const started = page.getByRole("group", { name: "Breathing Started" });
    await expect.poll(() => started.getByText("Gone").count()).toBe(1);
    await expect.poll(() => started.getByTitle("This shortcut no longer exists in the macOS Shortcuts app").count()).toBe(1);

    await choose(page, "Add shortcut to Breathing Started", "Focus");
    await expect.poll(async () => (await lastSaved(page))?.shortcuts).toEqual({ BreathingStarted: [{ name: "Gone" }, { name: "Focus" }] });
    await page.getByRole("combobox", { name: "Add shortcut to Breathing Started" }).click();
    await expect.poll(() => page.getByRole("option").allInnerTexts()).toEqual(["+ Add shortcut", "Lights"]);
    await page.keyboard.press("Escape");

    await started.getByRole("button", { name: "Remove Gone" }).click();
    await started.getByRole("button", { name: "Remove Focus" }).click();
    await expect.poll(async () => (await lastSaved(page))?.shortcuts).toEqual({ BreathingStarted: [] });
    await page.close();
  });

  it("says so when the tool lists no shortcuts", async () => {
    const page = await open(onboarded(), { list_available_shortcuts: { value: [] } }, "macos");
    await openSection(page, "Shortcuts");
    await expect.poll(() => page.getByText("No shortcuts found. Create shortcuts in the macOS Shortcuts app.").isVisible()).toBe(true);
    await page.close();
  });
});

describe("the onboarding", () => {
  it("runs on a first start, stores the choices with the onboarding completed and then shows the settings", async () => {
    const fresh = { ...Settings.default(), completed_onboarding: false };
    const page = await open(fresh);
    await page.clock.pauseAt(new Date("2026-03-02T09:01:00Z"));
    await expect.poll(() => listenerCount(page, "onboarding:completed")).toBe(1);
    const next = () => page.getByRole("button", { name: "Next" }).click();

    await page.getByRole("button", { name: "Get started" }).click();
    await advanceUntil(page, () => page.getByRole("button", { name: /^4-7-8/ }).isVisible());
    // The flow offers no way to a playlist and no preset operations.
    await expect.poll(() => page.getByRole("button", { name: "Switch to Playlist" }).count()).toBe(0);
    await expect.poll(() => page.getByRole("button", { name: "Create new preset" }).count()).toBe(0);
    await page.getByRole("button", { name: "Back" }).click();
    await advanceUntil(page, () => page.getByRole("button", { name: "Get started" }).isVisible());
    await page.getByRole("button", { name: "Get started" }).click();
    await advanceUntil(page, () => page.getByRole("button", { name: /^4-7-8/ }).isVisible());
    await page.getByRole("button", { name: /^4-7-8/ }).click();
    await next();
    await advanceUntil(page, () => page.getByRole("button", { name: "Random" }).isVisible());
    await page.getByRole("button", { name: "Random" }).click();
    await next();
    await advanceUntil(page, () => page.getByRole("button", { name: /^No, I'll open it myself/ }).isVisible());
    await page.getByRole("button", { name: /^No, I'll open it myself/ }).click();
    await next();
    await advanceUntil(page, async () => (await page.getByText("Inhale 4s, Hold in 7s, Exhale 8s, Hold out 0s").count()) === 1);
    await expect.poll(() => page.getByText("Every 20–60 min").isVisible()).toBe(true);
    await expect
      .poll(() => page.getByRole("definition").allInnerTexts())
      .toEqual(["Inhale 4s, Hold in 7s, Exhale 8s, Hold out 0s", "Every 20–60 min", "No"]);
    await expect.poll(() => page.getByRole("button", { name: "Back" }).count()).toBe(0);
    await expect.poll(() => saved(page)).toHaveLength(0);

    await page.getByRole("button", { name: "Start Tolvi" }).click();
    await advanceUntil(page, async () => (await saved(page)).length === 1);
    await expect
      .poll(async () => (await saved(page))[0])
      .toEqual({
        ...fresh,
        completed_onboarding: true,
        launch_at_login: false,
        pattern: { Static: { preset_id: 2, countdown_seconds: 10, rounds: 8 } },
        scheduler: { ...fresh.scheduler, interval: { mode: "random", min_minutes: 20, max_minutes: 60 } },
      });

    // The end is announced once, a few seconds after the welcome.
    const emits = async () => (await callsOf(page, "plugin:event|emit")).filter((c) => c.args.event === "onboarding:completed");
    await advanceUntil(page, async () => (await emits()).length === 1, { step: 500, max: 9_000 });
    await expect.poll(async () => (await emits())[0]!.args).toEqual({ event: "onboarding:completed" });
    await page.clock.runFor(9_000);
    await expect.poll(() => emits()).toHaveLength(1);

    // The native side delivers the event to the page; the settings page loads again.
    await setReply(page, "load_settings", { value: (await saved(page))[0] });
    await emit(page, "onboarding:completed");
    await advanceUntil(page, async () => (await page.getByRole("navigation", { name: "Settings sections" }).count()) === 1);
    await expect.poll(() => callsOf(page, "load_settings")).toHaveLength(2);
    await expect.poll(() => page.getByTestId("onboarding").count()).toBe(0);
    await page.close();
  });

  it("opens straight into the settings once completed", async () => {
    const page = await open();
    await expect.poll(() => page.getByRole("navigation", { name: "Settings sections" }).count()).toBe(1);
    await expect.poll(() => page.getByTestId("onboarding").count()).toBe(0);
    await page.close();
  });
});
