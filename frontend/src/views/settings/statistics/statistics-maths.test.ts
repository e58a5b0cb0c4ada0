import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AggregationResult, StatsGroup } from "@/bridge/types";
import { chartBars, formatMetric, tickLabel, tooltipLabel } from "./chart-bars";
import { addMonths, bucketRange, bucketStart, currentWeekDays, localDateAsUtc, nextBucket } from "./dates";
import { formatCount, formatDecimal, formatDuration, formatPercent, ratioOrZero } from "./format";
import { fromPreset, toDateFilter, toQuery } from "./stats-range";

// Ranges are local: every case runs west of, at and east of UTC.
const ZONES = ["America/Los_Angeles", "UTC", "Asia/Tokyo"];

const utcDay = (iso: string) => Date.parse(`${iso}T00:00:00Z`);
const iso = (ms: number) => new Date(ms).toISOString().slice(0, 10);

const group = (completion_rate: number, breath_cycle_count: number): StatsGroup => ({
  stats: {
    completion_total: 0,
    finished_session_count_total: 1,
    skipped_session_count_total: 0,
    snoozed_session_count_total: 0,
    breath_cycle_count,
    inhalation_seconds_total: 0,
    in_hold_seconds_total: 0,
    exhalation_seconds_total: 0,
    out_hold_seconds_total: 0,
  },
  computed: { session_count: 1, completion_rate },
});

describe.each(ZONES)("ranges and buckets in %s", (zone) => {
  beforeEach(() => {
    vi.stubEnv("TZ", zone);
  });
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  // Monday 2 March 2026, 08:15 local.
  const now = () => new Date(2026, 2, 2, 8, 15);

  it.each([
    { preset: "week", from: [2026, 1, 24], bars: 7, first: "2026-02-24" },
    { preset: "month", from: [2026, 1, 1], bars: 30, first: "2026-02-01" },
    { preset: "year", from: [2025, 2, 3], bars: 13, first: "2025-03-01" },
  ] as const)("$preset covers local days from $from to the end of today in $bars bars", ({ preset, from, bars, first }) => {
    const filter = toDateFilter(preset, now())!;
    expect(filter.from).toBe(new Date(from[0], from[1], from[2]).toISOString());
    expect(filter.to).toBe(new Date(2026, 2, 2, 23, 59, 59, 999).toISOString());
    expect(filter.from).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    const query = toQuery(preset, now());
    const shown = chartBars({ total: group(0, 0), period_groups: {} }, filter, query.period as "Day" | "Month", "breath_cycles", now());
    expect(shown).toHaveLength(bars);
    expect(iso(shown[0]!.bucket)).toBe(first);
    expect(iso(shown.at(-1)!.bucket)).toBe(query.period === "Day" ? "2026-03-02" : "2026-03-01");
  });

  it("asks for every session with All, grouped by month, and the other ranges by their default grouping", () => {
    expect(toQuery("all", now())).toEqual({ period: "Month", created_date_filter: null });
    expect(fromPreset("all", now())).toEqual({ created_date_filter: null });
    expect(toQuery("week", now()).period).toBe("Day");
    expect(toQuery("year", now()).period).toBe("Month");
    expect(toQuery("week", now(), "Week").period).toBe("Week");
    expect(fromPreset("month", now()).created_date_filter).toEqual(toDateFilter("month", now()));
  });

  it("rolls a year back from 29 February to 1 March, then starts the day after", () => {
    expect(addMonths(new Date(2028, 1, 29), -12)).toEqual(new Date(2027, 2, 1));
    expect(toDateFilter("year", new Date(2028, 1, 29, 12))!.from).toBe(new Date(2027, 2, 2).toISOString());
  });

  it("takes the week from Monday to Sunday, also on a Sunday late in the evening", () => {
    const sundayNight = new Date(2026, 2, 8, 23, 30);
    const week = currentWeekDays(sundayNight);
    expect(week.map((d) => [d.getDate(), d.getDay(), d.getHours()])).toEqual([
      [2, 1, 0],
      [3, 2, 0],
      [4, 3, 0],
      [5, 4, 0],
      [6, 5, 0],
      [7, 6, 0],
      [8, 0, 0],
    ]);
    // The native side writes that session's day as "2026-03-08T00:00:00Z"; its week starts on the 2nd.
    expect(localDateAsUtc(sundayNight)).toBe(utcDay("2026-03-08"));
    expect(iso(bucketStart(localDateAsUtc(sundayNight), "Week"))).toBe("2026-03-02");
  });

  it("puts the native keys into the buckets of the range, a later key of a bucket replacing an earlier one", () => {
    const result: AggregationResult = {
      total: group(0.5, 30),
      period_groups: {
        "2026-02-24T00:00:00Z": group(0.25, 4),
        "2026-03-02T00:00:00Z": group(1, 9),
      },
    };
    const filter = toDateFilter("week", now());
    expect(chartBars(result, filter, "Day", "completion_rate", now()).map((b) => b.value)).toEqual([0.25, 0, 0, 0, 0, 0, 1]);
    expect(chartBars(result, filter, "Week", "breath_cycles", now()).map((b) => [iso(b.bucket), b.value])).toEqual([
      ["2026-02-23", 4],
      ["2026-03-02", 9],
    ]);
    expect(chartBars(undefined, filter, "Day", "breath_cycles", now()).map((b) => b.value)).toEqual(Array(7).fill(0));
  });

  it("starts All at the earliest key, or today without sessions", () => {
    const result: AggregationResult = { total: group(1, 1), period_groups: { "2025-11-01T00:00:00Z": group(1, 5) } };
    const bars = chartBars(result, null, "Month", "breath_cycles", now());
    expect(bars.map((b) => [iso(b.bucket), b.value])).toEqual([
      ["2025-11-01", 5],
      ["2025-12-01", 0],
      ["2026-01-01", 0],
      ["2026-02-01", 0],
      ["2026-03-01", 0],
    ]);
    expect(chartBars(undefined, null, "Year", "breath_cycles", now()).map((b) => iso(b.bucket))).toEqual(["2026-01-01"]);
  });
});

describe("buckets", () => {
  it.each([
    { grouping: "Day", at: "2026-03-08", start: "2026-03-08", next: "2026-03-09" },
    { grouping: "Week", at: "2026-03-08", start: "2026-03-02", next: "2026-03-09" },
    { grouping: "Week", at: "2026-03-02", start: "2026-03-02", next: "2026-03-09" },
    { grouping: "Month", at: "2026-01-31", start: "2026-01-01", next: "2026-02-01" },
    { grouping: "Year", at: "2024-12-31", start: "2024-01-01", next: "2025-01-01" },
  ] as const)("a $grouping bucket of $at starts on $start, the next on $next", ({ grouping, at, start, next }) => {
    const s = bucketStart(utcDay(at), grouping);
    expect(iso(s)).toBe(start);
    expect(iso(nextBucket(s, grouping))).toBe(next);
  });

  it("covers the buckets of both ends", () => {
    expect(bucketRange(utcDay("2026-01-31"), utcDay("2026-03-01"), "Month").map(iso)).toEqual(["2026-01-01", "2026-02-01", "2026-03-01"]);
    expect(bucketRange(utcDay("2026-03-04"), utcDay("2026-03-04"), "Week").map(iso)).toEqual(["2026-03-02"]);
  });
});

describe("labels", () => {
  const monday = utcDay("2026-03-02");
  it.each([
    { grouping: "Day", bars: 7, tick: "Mon", tooltip: "Mon, Mar 2" },
    { grouping: "Day", bars: 30, tick: "Mar 2", tooltip: "Mon, Mar 2" },
    { grouping: "Week", bars: 5, tick: "Mar 2", tooltip: "Week of Mar 2" },
    { grouping: "Month", bars: 13, tick: "Mar", tooltip: "March 2026" },
    { grouping: "Year", bars: 2, tick: "2026", tooltip: "2026" },
  ] as const)("$grouping with $bars bars reads $tick, and $tooltip in the tooltip", ({ grouping, bars, tick, tooltip }) => {
    expect(tickLabel(monday, grouping, bars)).toBe(tick);
    expect(tooltipLabel(monday, grouping)).toBe(tooltip);
  });

  it("writes a bucket in UTC, whatever the local zone", () => {
    vi.stubEnv("TZ", "America/Los_Angeles");
    expect(tickLabel(monday, "Day", 7)).toBe("Mon");
    vi.unstubAllEnvs();
  });
});

describe("number formats", () => {
  it.each([
    [0, "0s"],
    [45, "45s"],
    [120, "2m"],
    [125, "2m 5s"],
    [3_600, "1h"],
    [3_660, "1h 1m"],
    [3_601, "1h"],
    [59.6, "1m"],
  ])("a duration of %d s reads %s", (seconds, text) => expect(formatDuration(seconds)).toBe(text));

  it("writes percents, counts and decimals", () => {
    expect([formatPercent(0), formatPercent(0.666), formatPercent(1)]).toEqual(["0%", "67%", "100%"]);
    expect([formatCount(9_999), formatCount(10_000), formatCount(12_345)]).toEqual(["9,999", "10K", "12K"]);
    expect([formatDecimal(2), formatDecimal(2.25), formatDecimal(1 / 3)]).toEqual(["2", "2.3", "0.3"]);
    expect([formatMetric(0.5, "completion_rate"), formatMetric(12_000, "breath_cycles")]).toEqual(["50%", "12K"]);
  });

  it("never divides by zero", () => {
    expect([ratioOrZero(3, 0), ratioOrZero(3, -1), ratioOrZero(3, 4)]).toEqual([0, 0, 0.75]);
  });
});
