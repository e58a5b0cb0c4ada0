// Queries and answers of the four statistics commands.

export type AggregationPeriod = "DiscreteSession" | "Day" | "Week" | "Month" | "Year";

export interface AggregationDateFilter {
  from: string;
  to: string;
}

export interface AggregationQuery {
  period: AggregationPeriod;
  created_date_filter: AggregationDateFilter | null;
}

export interface StreakQuery {
  created_date_filter: AggregationDateFilter | null;
}

export type InsightsQuery = StreakQuery;

export interface AggregatedStats {
  completion_total: number;
  finished_session_count_total: number;
  skipped_session_count_total: number;
  snoozed_session_count_total: number;
  breath_cycle_count: number;
  inhalation_seconds_total: number;
  in_hold_seconds_total: number;
  exhalation_seconds_total: number;
  out_hold_seconds_total: number;
}

export interface ComputedStats {
  session_count: number;
  completion_rate: number;
}

export interface StatsGroup {
  stats: AggregatedStats;
  computed: ComputedStats;
}

export interface AggregationResult {
  total: StatsGroup;
  /** Keyed by the period's local start written as "YYYY-MM-DDT00:00:00Z", ascending. */
  period_groups: Record<string, StatsGroup>;
}

export type StreakDay = { kind: "practiced"; date: string; stats: StatsGroup } | { kind: "rest"; date: string; stats: StatsGroup | null };

export type StreakRun = StreakDay[];

export interface StreakAggregation {
  streaks: { streaks: StreakRun[] };
  computed: { current_streak: StreakRun | null; longest_streak: StreakRun | null };
}

export interface StreakProgress {
  target: number;
  current: number;
  progress: number;
}

export type StreakCriteriaProgress =
  { BreathCycles: StreakProgress } | { CompletionRate: StreakProgress } | { MinSessionCount: StreakProgress };

export interface TimeOfDayCounts {
  morning: number;
  afternoon: number;
  evening: number;
  night: number;
}

/** Number fields the native side could not compute finitely arrive as null. */
export interface StatsInsights {
  totals: StatsGroup;
  total_breathing_seconds: number | null;
  avg_session_seconds: number | null;
  longest_session_seconds: number | null;
  avg_breaths_per_session: number | null;
  first_session_date: string | null;
  exhale_inhale_ratio: number | null;
  avg_breath_seconds: number | null;
  breaths_per_minute: number | null;
  time_of_day: TimeOfDayCounts;
  weekday_counts: number[];
  active_days: number;
  span_days: number;
  consistency: number | null;
  partial_completion_avg: number | null;
}
