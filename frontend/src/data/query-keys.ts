import type { AggregationQuery, InsightsQuery, StreakQuery, StreakSettings } from "@/bridge/types";

// Every query key of the pages comes from here, so mutations and events
// invalidate exactly the keys the hooks use.
export const queryKeys = {
  settings: () => ["settings"] as const,
  keptPageState: () => ["kept_page_state"] as const,
  presets: () => ["breath_cycle_presets"] as const,
  preset: (id: number) => ["breath_cycle_presets", id] as const,
  playlists: () => ["playlists"] as const,
  statistics: (query: AggregationQuery) => ["breath_session_statistics", query] as const,
  streaks: (query: StreakQuery, streakSettings: StreakSettings) => ["session_streaks", query, streakSettings] as const,
  todaysStreakCompletionProgress: (streakSettings: StreakSettings) => ["todays_streak_completion_progress", streakSettings] as const,
  /** Today's progress under any streak settings: what a new session record changes. */
  allTodaysStreakCompletionProgress: () => ["todays_streak_completion_progress"] as const,
  statsInsights: (query: InsightsQuery) => ["stats_insights", query] as const,
  streakDayProgressBeforeSession: (sessionId: string) => ["streakDayProgressBeforeSession", sessionId] as const,
};
