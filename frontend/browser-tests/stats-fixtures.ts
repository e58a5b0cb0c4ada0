import type { AggregationResult, StatsGroup, StatsInsights, StreakAggregation } from "@/bridge/types";
import type { Reply } from "./harness";

// A first week: Monday 2 March 2026 practised (one session of eight 8 s breaths), Tuesday a rest
// day; today is Thursday.
export const STATS_NOW = new Date("2026-03-05T09:00:00Z");

export const oneSession: StatsGroup = {
  stats: {
    completion_total: 1,
    finished_session_count_total: 1,
    skipped_session_count_total: 0,
    snoozed_session_count_total: 0,
    breath_cycle_count: 8,
    inhalation_seconds_total: 32,
    in_hold_seconds_total: 0,
    exhalation_seconds_total: 32,
    out_hold_seconds_total: 0,
  },
  computed: { session_count: 1, completion_rate: 1 },
};

export const streaks: StreakAggregation = {
  streaks: {
    streaks: [
      [
        { kind: "practiced", date: "2026-03-02T00:00:00Z", stats: oneSession },
        { kind: "rest", date: "2026-03-03T00:00:00Z", stats: null },
      ],
    ],
  },
  computed: { current_streak: [], longest_streak: [] },
};

const week: AggregationResult = { total: oneSession, period_groups: { "2026-03-02T00:00:00Z": oneSession } };

const insights: StatsInsights = {
  totals: oneSession,
  total_breathing_seconds: 64,
  avg_session_seconds: 64,
  longest_session_seconds: 64,
  avg_breaths_per_session: 8,
  first_session_date: "2026-03-02T08:30:00Z",
  exhale_inhale_ratio: 1,
  avg_breath_seconds: 8,
  breaths_per_minute: 7.5,
  time_of_day: { morning: 1, afternoon: 0, evening: 0, night: 0 },
  weekday_counts: [1, 0, 0, 0, 0, 0, 0],
  active_days: 1,
  span_days: 4,
  consistency: 0.25,
  partial_completion_avg: 0,
};

/** What the statistics commands answer for that week, whatever range is asked for. */
export const statsReplies: Record<string, Reply> = {
  get_stats_aggregation: { value: week },
  get_stats_insights: { value: insights },
  get_streaks_aggregation: { value: streaks },
};
