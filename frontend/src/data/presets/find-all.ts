import { queryOptions, useQuery } from "@tanstack/react-query";
import { invoke } from "@/bridge/transport";
import type { BreathCyclePreset } from "@/bridge/types";
import { queryKeys } from "../query-keys";

export function findAllPresets(): Promise<BreathCyclePreset[]> {
  return invoke<BreathCyclePreset[]>("breath_cycle_preset_find_all");
}

export const presetsQueryOptions = () => queryOptions({ queryKey: queryKeys.presets(), queryFn: findAllPresets });

export function usePresets() {
  return useQuery(presetsQueryOptions());
}
