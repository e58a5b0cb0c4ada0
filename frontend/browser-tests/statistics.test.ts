import type { Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import type { Settings } from "@/breathing/records";
import type { AggregationResult, StatsGroup, StatsInsights, StreakAggregation } from "@/bridge/types";
import { callsOf, openWindow, sharedBrowser, type Reply } from "./harness";
import { onboarded, openSection } from "./settings-window";

const browser = sharedBrowser();

// Thursday 5 March 2026; the week shown runs from Monday the 2nd.
const NOW = new Date("2026-03-05T09:00:00Z");

let pageErrors: Error[] = [];
afterEach(() => {
  expect(pageErrors).toEqual([]);
  pageErrors = [];
});

const group = (sessions: { finished: number; skipped: number; snoozed: number }, completion_rate: number, breaths: number): StatsGroup => ({
  stats: {
    completion_total: completion_rate * (sessions.finished + sessions.skipped + sessions.snoozed),
    finished_session_count_total: sessions.finished,
    skipped_session_count_total: sessions.skipped,
    snoozed_session_count_total: sessions.snoozed,
    breath_cycle_count: breaths,
    inhalation_seconds_total: 100,
    in_hold_seconds_total: 50,
    exhalation_seconds_total: 200,
    out_hold_seconds_total: 25,
  },
  computed: { session_count: sessions.finished + sessions.skipped + sessions.snoozed, completion_rate },
});

const week = group({ finished: 2, skipped: 1, snoozed: 1 }, 0.5, 60);
const byDay: AggregationResult = {
  total: week,
  period_groups: {
    "2026-02-27T00:00:00Z": group({ finished: 1, skipped: 1, snoozed: 0 }, 0.25, 20),
    "2026-03-05T00:00:00Z": group({ finished: 1, skipped: 0, snoozed: 1 }, 0.75, 40),
  },
};
const byMonth: AggregationResult = {
  total: week,
  period_groups: {
    "2026-02-01T00:00:00Z": byDay.period_groups["2026-02-27T00:00:00Z"]!,
    "2026-03-01T00:00:00Z": byDay.period_groups["2026-03-05T00:00:00Z"]!,
  },
};
const byWeek: AggregationResult = { total: week, period_groups: { "2026-03-02T00:00:00Z": week } };

const practiced = (date: string) => ({ kind: "practiced" as const, date, stats: week });
const streaks: StreakAggregation = {
  streaks: {
    streaks: [
      [practiced("2026-02-20T00:00:00Z")],
      [practiced("2026-03-02T00:00:00Z"), { kind: "rest", date: "2026-03-03T00:00:00Z", stats: null }],
    ],
  },
  computed: {
    current_streak: [practiced("2026-03-02T00:00:00Z"), { kind: "rest", date: "2026-03-03T00:00:00Z", stats: null }],
    longest_streak: [practiced("2026-03-02T00:00:00Z"), { kind: "rest", date: "2026-03-03T00:00:00Z", stats: null }],
  },
};

const insights: StatsInsights = {
  totals: week,
  total_breathing_seconds: 725,
  avg_session_seconds: 181.25,
  longest_session_seconds: 300,
  avg_breaths_per_session: 15,
  first_session_date: "2026-02-27T08:30:00Z",
  exhale_inhale_ratio: 2,
  avg_breath_seconds: 10.5,
  breaths_per_minute: 5.714285714285714,
  time_of_day: { morning: 2, afternoon: 1, evening: 1, night: 0 },
  weekday_counts: [1, 0, 0, 2, 0, 1, 0],
  active_days: 3,
  span_days: 7,
  consistency: 0.42857142857142855,
  partial_completion_avg: 0.25,
};

const settings = (enabled: boolean): Settings => {
  const value = onboarded();
  value.streak_settings.enabled = enabled;
  return value;
};

const replies = (overrides: Record<string, Reply> = {}): Record<string, Reply> => ({
  load_settings: { value: settings(true) },
  save_settings: { value: null },
  breath_cycle_preset_find_all: { value: [] },
  playlist_find_all: { value: [] },
  get_distribution_platform: { value: "SelfUpdating" },
  get_stats_aggregation: { by: "query.period", replies: { Day: { value: byDay }, Week: { value: byWeek }, Month: { value: byMonth } } },
  get_streaks_aggregation: { value: streaks },
  get_todays_streak_completion_progress: { value: { MinSessionCount: { target: 3, current: 1, progress: 33.333333333333336 } } },
  get_stats_insights: { value: insights },
  ...overrides,
});

/** The settings window, moved on to its statistics section. */
async function openStatistics(overrides: Record<string, Reply> = {}): Promise<Page> {
  const page = await openWindow(browser.context, browser.url, "settings", replies(overrides), { time: NOW });
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.setViewportSize({ width: 900, height: 640 });
  await openSection(page, "Statistics");
  await page.getByTestId("statistics-view").waitFor();
  return page;
}

const card = (page: Page, testId: string) => page.getByTestId(testId).innerText();
const detail = (page: Page, title: string) => page.getByRole("group", { name: title }).innerText();
const chart = (page: Page) => page.getByTestId("history-chart");
// The sidebar has buttons of its own ("All playlists"), so the view's are looked for inside it.
const button = (page: Page, name: string) => page.getByTestId("statistics-view").getByRole("button", { name, exact: true });
const queries = async (page: Page, cmd: string) => (await callsOf(page, cmd)).map((call) => call.args.query);
const localDay = (y: number, m: number, d: number, end = false) =>
  (end ? new Date(y, m - 1, d, 23, 59, 59, 999) : new Date(y, m - 1, d)).toISOString();

describe("the statistics view", () => {
  it("shows today, the week's streak, the history and the details from the commands' answers", async () => {
    const page = await openStatistics();
    // The section's frame draws its description; the view adds none of its own.
    await expect.poll(() => page.getByText("Breath statistics", { exact: true }).count()).toBe(1);

    await expect.poll(() => card(page, "today-card")).toMatch(/Sessions\s*4\s*Breaths taken\s*60\s*Skip rate\s*25%\s*Snooze rate\s*25%/);
    await expect.poll(() => card(page, "today-card")).toContain("50%");

    await expect.poll(() => page.getByTestId("streak-status").innerText()).toBe("Keep going! 💪");
    const days = page.getByTestId("streak-day");
    await expect.poll(() => days.allInnerTexts()).toEqual(["M", "T", "W", "T", "F", "S", "S"]);
    const marks = () =>
      days.evaluateAll((cells) =>
        cells.map((cell) => [
          cell.getAttribute("data-today"),
          cell.querySelector("[data-entry]")?.getAttribute("data-entry") ?? "ring",
          cell.querySelectorAll("svg").length,
        ]),
      );
    await expect.poll(marks).toEqual([
      ["false", "practiced", 1],
      ["false", "rest", 1],
      ["false", "none", 1],
      ["true", "ring", 1],
      ["false", "none", 0],
      ["false", "none", 0],
      ["false", "none", 0],
    ]);
    await expect.poll(() => page.getByTestId("current-streak").innerText()).toBe("2");

    await expect.poll(() => chart(page).getAttribute("data-bars")).toBe("7");
    await expect.poll(() => page.getByTestId("chart-headline").innerText()).toBe("50%");
    const ticks = (axis: string) =>
      chart(page)
        .locator(`.recharts-${axis}-tick-labels .recharts-cartesian-axis-tick-value`)
        .evaluateAll((els) => els.map((el) => el.textContent));
    await expect.poll(() => ticks("xAxis")).toContain("Thu");
    await expect.poll(() => ticks("yAxis")).toEqual(["0%", "25%", "50%", "75%", "100%"]);
    // The chart's negative left margin puts the widest labels partly left of the drawing; none may be cut off.
    const cutOff = () =>
      chart(page).evaluate((el) => {
        const surface = el.querySelector("svg.recharts-surface")!;
        const clips = getComputedStyle(surface).overflow !== "visible";
        const edge = clips ? surface.getBoundingClientRect().left : 0;
        return Array.from(el.querySelectorAll(".recharts-yAxis-tick-labels text"))
          .filter((label) => label.getBoundingClientRect().left < edge - 0.5)
          .map((label) => label.textContent);
      });
    await expect.poll(cutOff).toEqual([]);
    await expect.poll(() => chart(page).locator(".recharts-bar-rectangle path").count()).toBe(2);

    await expect
      .poll(() => detail(page, "Volume"))
      .toMatch(
        /12m 5s\s*Breathing time\s*4\s*Sessions\s*60\s*Breaths taken\s*3m 1s\s*Avg session\s*5m\s*Longest session\s*15\s*Breaths per session\s*First session in period Feb 27, 2026/,
      );
    await expect
      .poll(() => detail(page, "Breath anatomy"))
      .toMatch(/1 : 2\s*Inhale : exhale\s*10\.5s\s*Avg breath\s*5\.7\s*Breaths per minute/);
    await expect.poll(() => detail(page, "Breath anatomy")).toMatch(/Inhale\s*1m 40s\s*Hold in\s*50s\s*Exhale\s*3m 20s\s*Hold out\s*25s/);
    await expect
      .poll(() =>
        page
          .getByRole("img", { name: "Time spent per breath phase" })
          .locator("div")
          .evaluateAll((els) => els.map((el) => el.getAttribute("title"))),
      )
      .toEqual(["Inhale: 1m 40s (27%)", "Hold in: 50s (13%)", "Exhale: 3m 20s (53%)", "Hold out: 25s (7%)"]);
    await expect.poll(() => detail(page, "Rhythm")).toMatch(/Morning\s*2\s*Afternoon\s*1\s*Evening\s*1\s*Night\s*0/);
    await expect.poll(() => detail(page, "Rhythm")).toMatch(/3 of 7\s*Days practiced\s*43%\s*Consistency/);
    await expect.poll(() => detail(page, "Sessions")).toMatch(/Finished\s*2 · 50%\s*Snoozed\s*1 · 25%\s*Skipped\s*1 · 25%/);
    await expect.poll(() => detail(page, "Sessions")).toMatch(/50%\s*Avg completion\s*25%\s*Progress when ended early/);
    await page.close();
  });

  it("asks for the chosen range and grouping, goes back to the range's grouping, and reuses answers it has", async () => {
    const page = await openStatistics();
    await expect.poll(() => chart(page).getAttribute("data-bars")).toBe("7");
    await expect
      .poll(() => queries(page, "get_stats_aggregation"))
      .toEqual([
        { period: "Day", created_date_filter: { from: localDay(2026, 3, 5), to: localDay(2026, 3, 5, true) } },
        { period: "Day", created_date_filter: { from: localDay(2026, 2, 27), to: localDay(2026, 3, 5, true) } },
      ]);
    const month = { from: localDay(2026, 2, 4), to: localDay(2026, 3, 5, true) };

    await button(page, "30D").click();
    await expect.poll(() => chart(page).getAttribute("data-bars")).toBe("30");
    await expect
      .poll(async () => (await queries(page, "get_stats_aggregation")).at(-1))
      .toEqual({ period: "Day", created_date_filter: month });
    await expect.poll(async () => (await queries(page, "get_stats_insights")).at(-1)).toEqual({ created_date_filter: month });
    await expect.poll(() => button(page, "30D").getAttribute("aria-pressed")).toBe("true");
    await expect.poll(() => page.getByText("Last 30 days", { exact: true }).count()).toBe(1);

    await page.getByRole("combobox", { name: "Grouping" }).click();
    await page.getByRole("option", { name: "Week" }).click();
    await expect.poll(() => chart(page).getAttribute("data-bars")).toBe("5");
    await expect
      .poll(async () => (await queries(page, "get_stats_aggregation")).at(-1))
      .toEqual({ period: "Week", created_date_filter: month });

    await button(page, "12M").click();
    await expect.poll(() => chart(page).getAttribute("data-bars")).toBe("13");
    await expect
      .poll(async () => (await queries(page, "get_stats_aggregation")).at(-1))
      .toEqual({
        period: "Month",
        created_date_filter: { from: localDay(2025, 3, 6), to: localDay(2026, 3, 5, true) },
      });
    await expect.poll(() => page.getByRole("combobox", { name: "Grouping" }).innerText()).toBe("Month");
    // Back on a range grouped otherwise before, the grouping is that range's default again.
    await button(page, "30D").click();
    await expect.poll(() => page.getByRole("combobox", { name: "Grouping" }).innerText()).toBe("Day");
    await expect.poll(() => chart(page).getAttribute("data-bars")).toBe("30");

    await button(page, "All").click();
    await expect
      .poll(async () => (await queries(page, "get_stats_aggregation")).at(-1))
      .toEqual({ period: "Month", created_date_filter: null });
    await expect.poll(async () => (await queries(page, "get_stats_insights")).at(-1)).toEqual({ created_date_filter: null });
    await expect.poll(() => chart(page).getAttribute("data-bars")).toBe("2");
    await expect.poll(() => detail(page, "Volume")).toContain("Breathing since Feb 27, 2026");

    const asked = (await callsOf(page, "get_stats_aggregation")).length + (await callsOf(page, "get_stats_insights")).length;
    await button(page, "7D").click();
    await expect.poll(() => chart(page).getAttribute("data-bars")).toBe("7");
    await button(page, "Breaths").click();
    await expect.poll(() => page.getByTestId("chart-headline").innerText()).toBe("60");
    await expect.poll(() => page.getByRole("heading", { name: "Breaths taken" }).count()).toBe(1);
    // The Today card asks again at each drawing; its key has not changed, so nothing is sent.
    await expect
      .poll(async () => (await callsOf(page, "get_stats_aggregation")).length + (await callsOf(page, "get_stats_insights")).length)
      .toBe(asked);
    await page.close();
  });

  it("offers to turn streaks on, saves the switch with the settings, and then asks for them", async () => {
    const page = await openStatistics({ load_settings: { value: settings(false) } });
    await expect.poll(() => card(page, "weekly-streak-card")).toContain("Streaks Disabled");
    await expect.poll(() => callsOf(page, "get_streaks_aggregation")).toEqual([]);

    await page.getByRole("button", { name: "Enable Streaks" }).click();
    await expect.poll(() => card(page, "weekly-streak-card")).toContain("Weekly Streak");
    await expect.poll(() => queries(page, "get_streaks_aggregation")).toEqual([{ created_date_filter: null }]);
    await expect.poll(() => callsOf(page, "get_todays_streak_completion_progress")).toHaveLength(1);
    const sent = async () => (await callsOf(page, "save_settings")).map((call) => call.args.newSettings as Settings);
    await expect.poll(sent).toEqual([{ ...settings(false), streak_settings: { ...settings(false).streak_settings, enabled: true } }]);

    // The streak settings section shows the same switch, now on.
    await openSection(page, "Streak Settings");
    await expect.poll(() => page.getByRole("switch", { name: "Enable streaks?" }).getAttribute("aria-checked")).toBe("true");
    await page.close();
  });

  it("says when a range holds no sessions", async () => {
    const nothing = group({ finished: 0, skipped: 0, snoozed: 0 }, 0, 0);
    const skippedAtOnce = group({ finished: 0, skipped: 2, snoozed: 0 }, 0, 0);
    const page = await openStatistics({
      get_stats_aggregation: { value: { total: skippedAtOnce, period_groups: { "2026-03-04T00:00:00Z": skippedAtOnce } } },
      get_stats_insights: { value: { ...insights, totals: nothing } },
    });
    await button(page, "Breaths").click();
    await expect.poll(() => chart(page).innerText()).toContain("No sessions in this period");
    await expect.poll(() => page.getByTestId("stats-details").innerText()).toMatch(/^Details\s*No sessions in this period\.$/);
    await button(page, "All").click();
    await expect.poll(() => page.getByTestId("stats-details").innerText()).toMatch(/Detailed stats appear after your first session\.$/);
    await page.close();
  });
});
