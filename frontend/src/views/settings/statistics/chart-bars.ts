import type { AggregationDateFilter, AggregationResult, StatsGroup } from "@/bridge/types";
import { bucketRange, bucketStart, localDateAsUtc, type ChartGrouping } from "./dates";
import { formatCount, formatPercent } from "./format";

export type ChartMetric = "completion_rate" | "breath_cycles";

export const CHART_METRICS: readonly { value: ChartMetric; label: string }[] = [
  { value: "completion_rate", label: "Completion" },
  { value: "breath_cycles", label: "Breaths" },
];

export const CHART_GROUPINGS: readonly ChartGrouping[] = ["Day", "Week", "Month", "Year"];

export interface ChartBar {
  /** The bucket's start, 00:00 UTC of its first calendar day. */
  bucket: number;
  value: number;
}

export function metricValue(group: StatsGroup, metric: ChartMetric): number {
  return metric === "completion_rate" ? group.computed.completion_rate : group.stats.breath_cycle_count;
}

/** The headline, the y axis and the tooltip write a value alike. */
export function formatMetric(value: number, metric: ChartMetric): string {
  return metric === "completion_rate" ? formatPercent(value) : formatCount(value);
}

/**
 * One bar per bucket of the range, so days without sessions show as 0. Without
 * a date filter the range starts at the earliest of today and the result's keys.
 */
export function chartBars(
  result: AggregationResult | undefined,
  filter: AggregationDateFilter | null,
  grouping: ChartGrouping,
  metric: ChartMetric,
  now: Date,
): ChartBar[] {
  const groups = Object.entries(result?.period_groups ?? {})
    .map(([key, group]) => ({ at: Date.parse(key), group }))
    .filter(({ at }) => Number.isFinite(at))
    .sort((a, b) => a.at - b.at);
  const today = localDateAsUtc(now);
  const first = filter ? localDateAsUtc(new Date(filter.from)) : Math.min(today, ...groups.map(({ at }) => at));
  const last = filter ? localDateAsUtc(new Date(filter.to)) : today;

  const values = new Map<number, number>();
  // Keys in ascending order: a later group of the same bucket replaces an earlier one.
  for (const { at, group } of groups) values.set(bucketStart(at, grouping), metricValue(group, metric));
  return bucketRange(first, last, grouping).map((bucket) => ({ bucket, value: values.get(bucket) ?? 0 }));
}

const utc = (options: Intl.DateTimeFormatOptions) => new Intl.DateTimeFormat(undefined, { timeZone: "UTC", ...options });
const weekday = utc({ weekday: "short" });
const dayMonth = utc({ day: "numeric", month: "short" });
const shortMonth = utc({ month: "short" });
const year = utc({ year: "numeric" });
const weekdayDayMonth = utc({ weekday: "short", day: "numeric", month: "short" });
const monthYear = utc({ month: "long", year: "numeric" });

export function tickLabel(bucket: number, grouping: ChartGrouping, barCount: number): string {
  switch (grouping) {
    case "Day":
      return (barCount <= 7 ? weekday : dayMonth).format(bucket);
    case "Week":
      return dayMonth.format(bucket);
    case "Month":
      return shortMonth.format(bucket);
    case "Year":
      return year.format(bucket);
  }
}

export function tooltipLabel(bucket: number, grouping: ChartGrouping): string {
  switch (grouping) {
    case "Day":
      return weekdayDayMonth.format(bucket);
    case "Week":
      return `Week of ${dayMonth.format(bucket)}`;
    case "Month":
      return monthYear.format(bucket);
    case "Year":
      return year.format(bucket);
  }
}
