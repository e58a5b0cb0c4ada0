import { queryOptions, useQuery } from "@tanstack/react-query";
import { invoke } from "@/bridge/transport";
import type { BreathCyclePreset } from "@/bridge/types";
import { queryKeys } from "../query-keys";

export function findPresetById(id: number): Promise<BreathCyclePreset> {
  return invoke<BreathCyclePreset>("breath_cycle_preset_find_by_id", { id });
}

export const presetQueryOptions = (id: number) => queryOptions({ queryKey: queryKeys.preset(id), queryFn: () => findPresetById(id) });

export function usePreset(id: number) {
  return useQuery(presetQueryOptions(id));
}
