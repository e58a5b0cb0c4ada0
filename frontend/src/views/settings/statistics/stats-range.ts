import type { AggregationDateFilter, AggregationPeriod, AggregationQuery, InsightsQuery, StreakQuery } from "@/bridge/types";
import { addDays, addMonths, endOfLocalDay, startOfLocalDay, type ChartGrouping } from "./dates";

export type StatsRangePreset = "week" | "month" | "year" | "all";

export const STATS_RANGE_PRESETS: readonly StatsRangePreset[] = ["week", "month", "year", "all"];

interface RangeEntry {
  shortLabel: string;
  label: string;
  defaultPeriod: ChartGrouping;
  /** The local instants the range covers, or none for all sessions. */
  window: ((now: Date) => { from: Date; to: Date }) | null;
}

export const StatsRange: Readonly<Record<StatsRangePreset, RangeEntry>> = {
  week: {
    shortLabel: "7D",
    label: "Last 7 days",
    defaultPeriod: "Day",
    window: (now) => ({ from: startOfLocalDay(addDays(now, -6)), to: endOfLocalDay(now) }),
  },
  month: {
    shortLabel: "30D",
    label: "Last 30 days",
    defaultPeriod: "Day",
    window: (now) => ({ from: startOfLocalDay(addDays(now, -29)), to: endOfLocalDay(now) }),
  },
  year: {
    shortLabel: "12M",
    label: "Last 12 months",
    defaultPeriod: "Month",
    window: (now) => ({ from: startOfLocalDay(addDays(addMonths(startOfLocalDay(now), -12), 1)), to: endOfLocalDay(now) }),
  },
  all: { shortLabel: "All", label: "All time", defaultPeriod: "Month", window: null },
};

export function toDateFilter(preset: StatsRangePreset, now: Date): AggregationDateFilter | null {
  const range = StatsRange[preset].window?.(now);
  return range ? { from: range.from.toISOString(), to: range.to.toISOString() } : null;
}

export function toQuery(preset: StatsRangePreset, now: Date, grouping?: AggregationPeriod): AggregationQuery {
  return { period: grouping ?? StatsRange[preset].defaultPeriod, created_date_filter: toDateFilter(preset, now) };
}

export function fromPreset(preset: StatsRangePreset, now: Date): InsightsQuery {
  return { created_date_filter: toDateFilter(preset, now) };
}

/** The streak card always asks about every session. */
export const streakQuery = (): StreakQuery => ({ created_date_filter: null });

/** Today's window, formed anew at each drawing. */
export function todayQuery(now: Date): AggregationQuery {
  return { period: "Day", created_date_filter: { from: startOfLocalDay(now).toISOString(), to: endOfLocalDay(now).toISOString() } };
}
