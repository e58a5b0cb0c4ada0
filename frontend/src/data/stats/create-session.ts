import { invoke } from "@/bridge/transport";
import type { BreathSessionStats, BreathSessionStatsCreatePayload } from "@/bridge/types";

/** Records one finished, skipped or snoozed session; the recorder calls it directly. */
export function createBreathSessionStats(entity: BreathSessionStatsCreatePayload): Promise<BreathSessionStats> {
  return invoke<BreathSessionStats>("breath_session_stats_create", { entity });
}
