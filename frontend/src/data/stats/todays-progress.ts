import { queryOptions, useQuery } from "@tanstack/react-query";
import { invoke } from "@/bridge/transport";
import type { StreakCriteriaProgress, StreakSettings } from "@/bridge/types";
import { queryKeys } from "../query-keys";
import { useStreakSettings } from "../streak-settings";

export function loadTodaysStreakCompletionProgress(): Promise<StreakCriteriaProgress> {
  return invoke<StreakCriteriaProgress>("get_todays_streak_completion_progress");
}

export const todaysStreakCompletionProgressQueryOptions = (streakSettings: StreakSettings) =>
  queryOptions({
    queryKey: queryKeys.todaysStreakCompletionProgress(streakSettings),
    queryFn: loadTodaysStreakCompletionProgress,
  });

export function useTodaysStreakCompletionProgress() {
  return useQuery(todaysStreakCompletionProgressQueryOptions(useStreakSettings()));
}

/**
 * Today's progress as a breathing session's end screen wants it: read once the
 * session's record is stored, and not again while the screen shows it.
 */
export const todaysProgressAfterSessionQueryOptions = (streakSettings: StreakSettings, load: () => Promise<StreakCriteriaProgress>) =>
  queryOptions({
    queryKey: queryKeys.todaysStreakCompletionProgress(streakSettings),
    queryFn: load,
    retry: false,
    refetchOnWindowFocus: false,
    refetchOnReconnect: false,
  });

/**
 * A breathing session's snapshot of today's progress, taken once before the
 * session starts and kept unchanged while it runs.
 */
export const streakDayProgressBeforeSessionQueryOptions = (sessionId: string, load: () => Promise<StreakCriteriaProgress>) =>
  queryOptions({
    queryKey: queryKeys.streakDayProgressBeforeSession(sessionId),
    queryFn: load,
    staleTime: Infinity,
    gcTime: Infinity,
    refetchOnMount: false,
    refetchOnWindowFocus: false,
    refetchOnReconnect: false,
  });
