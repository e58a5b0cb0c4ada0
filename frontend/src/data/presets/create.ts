import { invoke } from "@/bridge/transport";
import type { BreathCyclePreset, BreathCyclePresetCreatePayload } from "@/bridge/types";
import { queryKeys } from "../query-keys";
import { useRefetchingMutation } from "../refetching-mutation";

export function createPreset(entity: BreathCyclePresetCreatePayload): Promise<BreathCyclePreset> {
  return invoke<BreathCyclePreset>("breath_cycle_preset_create", { entity });
}

/** Resolves to the created preset once the preset list has been fetched again. */
export function useCreatePreset() {
  return useRefetchingMutation(createPreset, queryKeys.presets());
}
