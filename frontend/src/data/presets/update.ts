import { invoke } from "@/bridge/transport";
import type { BreathCyclePreset } from "@/bridge/types";
import { queryKeys } from "../query-keys";
import { useRefetchingMutation } from "../refetching-mutation";

export function updatePreset(entity: BreathCyclePreset): Promise<null> {
  return invoke<null>("breath_cycle_preset_update", { entity });
}

export function useUpdatePreset() {
  return useRefetchingMutation(updatePreset, queryKeys.presets());
}
