import { keepPreviousData, queryOptions, useQuery } from "@tanstack/react-query";
import { invoke } from "@/bridge/transport";
import type { InsightsQuery, StatsInsights } from "@/bridge/types";
import { queryKeys } from "../query-keys";

export function loadStatsInsights(query: InsightsQuery): Promise<StatsInsights> {
  return invoke<StatsInsights>("get_stats_insights", { query });
}

export const statsInsightsQueryOptions = (query: InsightsQuery) =>
  queryOptions({ queryKey: queryKeys.statsInsights(query), queryFn: () => loadStatsInsights(query) });

/** With `keepPrevious`, the last answer stays on screen while a new query loads. */
export function useStatsInsights(query: InsightsQuery, { keepPrevious = false }: { keepPrevious?: boolean } = {}) {
  return useQuery({ ...statsInsightsQueryOptions(query), placeholderData: keepPrevious ? keepPreviousData : undefined });
}
