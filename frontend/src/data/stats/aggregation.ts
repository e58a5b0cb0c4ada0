import { queryOptions, useQuery, type PlaceholderDataFunction } from "@tanstack/react-query";
import { invoke } from "@/bridge/transport";
import type { AggregationQuery, AggregationResult } from "@/bridge/types";
import { queryKeys } from "../query-keys";

export function loadStatistics(query: AggregationQuery): Promise<AggregationResult> {
  return invoke<AggregationResult>("get_stats_aggregation", { query });
}

export const statisticsQueryOptions = (query: AggregationQuery) =>
  queryOptions({ queryKey: queryKeys.statistics(query), queryFn: () => loadStatistics(query) });

/** `keepShown` decides whether the previous key's answer stays on screen while this one loads. */
export function useStatistics(
  query: AggregationQuery,
  keepShown?: PlaceholderDataFunction<AggregationResult, Error, AggregationResult, ReturnType<typeof queryKeys.statistics>>,
) {
  return useQuery({ ...statisticsQueryOptions(query), placeholderData: keepShown });
}
