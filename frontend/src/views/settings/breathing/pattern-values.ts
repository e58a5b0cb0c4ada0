import type { Settings } from "@/breathing/records";
import type { BreathCyclePreset, Playlist, Visualization } from "@/bridge/types";
import { BreathingPatternConfig, FlatOrbVisualization, Orb3DVisualization } from "@/breathing/records";

// How the breathing sections turn a choice into the settings they store.

export const withPattern = (settings: Settings, pattern: Settings["pattern"]): Settings => ({ ...settings, pattern });

/** "Switch to Preset" always starts from the same countdown and rounds. */
export const SWITCH_TO_PRESET = { countdown_seconds: 8, rounds: 5 } as const;

export function staticPatternOf(preset: BreathCyclePreset): Settings["pattern"] {
  return { Static: { preset_id: preset.id, ...SWITCH_TO_PRESET } };
}

/** A preset just created becomes the one a static pattern plays; a playlist pattern stays as it is. */
export function withCreatedPreset(settings: Settings, preset: BreathCyclePreset): Settings {
  const pattern = settings.pattern;
  if (!BreathingPatternConfig.isStatic(pattern)) return settings;
  return withPattern(settings, { Static: { ...pattern.Static, preset_id: preset.id } });
}

/** The chosen playlist first, the others after it in list order. */
export function chosenPlaylistFirst(playlists: readonly Playlist[], chosenId: number): Playlist[] {
  const chosen = playlists.find((p) => p.id === chosenId);
  return chosen ? [chosen, ...playlists.filter((p) => p !== chosen)] : [...playlists];
}

export type VisualizationKind = "FlatOrbVisualization" | "Orb3DVisualization";

export function visualizationKind(visualization: Visualization): VisualizationKind {
  return Object.hasOwn(visualization, "Orb3DVisualization") ? "Orb3DVisualization" : "FlatOrbVisualization";
}

/** A change of orb starts from that orb's defaults; the earlier flat-orb values are not kept. */
export function visualizationFor(kind: VisualizationKind): Visualization {
  return kind === "Orb3DVisualization"
    ? { Orb3DVisualization: Orb3DVisualization.default() }
    : { FlatOrbVisualization: FlatOrbVisualization.default() };
}

/** Removes the micro reminders' preset, so none is saved and the default breath plays. */
export function withoutMicroPreset(settings: Settings): Settings {
  const micro_reminders = { ...settings.micro_reminders };
  delete micro_reminders.preset_id;
  return { ...settings, micro_reminders };
}
