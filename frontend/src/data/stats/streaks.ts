import { queryOptions, useQuery } from "@tanstack/react-query";
import { invoke } from "@/bridge/transport";
import type { StreakAggregation, StreakQuery, StreakSettings } from "@/bridge/types";
import { queryKeys } from "../query-keys";
import { useStreakSettings } from "../streak-settings";

export function loadStreaks(query: StreakQuery): Promise<StreakAggregation> {
  return invoke<StreakAggregation>("get_streaks_aggregation", { query });
}

export const streaksQueryOptions = (query: StreakQuery, streakSettings: StreakSettings) =>
  queryOptions({ queryKey: queryKeys.streaks(query, streakSettings), queryFn: () => loadStreaks(query) });

/** Keyed by the edited streak settings, so changing the goal shows fresh figures once saved. */
export function useStreaks(query: StreakQuery) {
  return useQuery(streaksQueryOptions(query, useStreakSettings()));
}
