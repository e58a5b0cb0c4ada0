import { useMutation, useQueryClient } from "@tanstack/react-query";
import { invoke } from "@/bridge/transport";
import type { BreathSessionStats, BreathSessionStatsCreatePayload } from "@/bridge/types";
import { queryKeys } from "../query-keys";

/** Records one finished, skipped or snoozed session. */
export function createBreathSessionStats(entity: BreathSessionStatsCreatePayload): Promise<BreathSessionStats> {
  return invoke<BreathSessionStats>("breath_session_stats_create", { entity });
}

/**
 * A new record changes today's progress; it is read again when next wanted,
 * also after a refused record (the store may have taken it all the same).
 */
export function useCreateBreathSessionStats() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: createBreathSessionStats,
    onSettled: () => client.invalidateQueries({ queryKey: queryKeys.allTodaysStreakCompletionProgress() }),
  });
}
