import { BreathingPatternConfig, type Settings } from "@/breathing/records";
import type { BreathCyclePreset } from "@/bridge/types";

/** The prompt's preset while its pattern is static; a playlist pattern has none. */
export function currentPresetId(settings: Settings): number | undefined {
  return BreathingPatternConfig.isStatic(settings.pattern) ? settings.pattern.Static.preset_id : undefined;
}

/** Built-in presets first, each kind in the order the database gave. */
export function builtinFirst(presets: readonly BreathCyclePreset[]): BreathCyclePreset[] {
  return [...presets.filter((p) => p.is_builtin), ...presets.filter((p) => !p.is_builtin)];
}

/** After the selected preset is deleted: the first other built-in one, else the first other one. */
export function replacementAfterDeleting(presets: readonly BreathCyclePreset[], deletedId: number): BreathCyclePreset | undefined {
  const others = presets.filter((p) => p.id !== deletedId);
  return others.find((p) => p.is_builtin) ?? others[0];
}
