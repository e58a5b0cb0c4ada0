import { queryOptions, useQuery } from "@tanstack/react-query";
import { invoke } from "@/bridge/transport";
import type { AggregationQuery, AggregationResult } from "@/bridge/types";
import { queryKeys } from "../query-keys";

export function loadStatistics(query: AggregationQuery): Promise<AggregationResult> {
  return invoke<AggregationResult>("get_stats_aggregation", { query });
}

export const statisticsQueryOptions = (query: AggregationQuery) =>
  queryOptions({ queryKey: queryKeys.statistics(query), queryFn: () => loadStatistics(query) });

export function useStatistics(query: AggregationQuery) {
  return useQuery(statisticsQueryOptions(query));
}
