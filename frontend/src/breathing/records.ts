import type {
  BreathingPatternConfig as BreathingPatternConfigRecord,
  SessionStreakCriteria as SessionStreakCriteriaRecord,
  Settings as SettingsRecord,
  StreakBreakDays,
  StreakMinCompletion,
  StreakSettings as StreakSettingsRecord,
  Visualization as VisualizationRecord,
  VisualsSettings as VisualsRecord,
  Weekday,
} from "@/bridge/types";

// Each shared record keeps its plain functions under its own name: the value and
// the type below share the name, so `Settings.default()` returns a `Settings`.
// Every `default` builds a fresh value, so a caller may change what it gets.

export type BreathingPatternConfig = BreathingPatternConfigRecord;
export type StaticPatternPayload = Extract<BreathingPatternConfig, { Static: unknown }>["Static"];
export type PlaylistPatternPayload = Extract<BreathingPatternConfig, { Playlist: unknown }>["Playlist"];

function isPlaylistPattern(config: BreathingPatternConfig): config is { Playlist: PlaylistPatternPayload } {
  return Object.hasOwn(config, "Playlist");
}

export const BreathingPatternConfig = {
  defaultStatic: (): StaticPatternPayload => ({ preset_id: 1, countdown_seconds: 10, rounds: 8 }),
  default: (): BreathingPatternConfig => ({ Static: BreathingPatternConfig.defaultStatic() }),
  isPlaylist: isPlaylistPattern,
  isStatic: (config: BreathingPatternConfig): config is { Static: StaticPatternPayload } => !isPlaylistPattern(config),
};

export type FlatOrbVisualization = Extract<VisualizationRecord, { FlatOrbVisualization: unknown }>["FlatOrbVisualization"];
export type Orb3DVisualization = Extract<VisualizationRecord, { Orb3DVisualization: unknown }>["Orb3DVisualization"];

export const FlatOrbVisualization = {
  default: (): FlatOrbVisualization => ({ orb_animation_mode: "Uneven", orb_unevenness: 20 }),
};

export const Orb3DVisualization = {
  default: (): Orb3DVisualization => ({}),
};

export type Visualization = VisualizationRecord;

const hasKey = (value: unknown, key: string): boolean => typeof value === "object" && value !== null && Object.hasOwn(value, key);

export const Visualization = {
  default: (): Visualization => ({ Orb3DVisualization: Orb3DVisualization.default() }),
  isFlatOrb: (value: unknown): value is { FlatOrbVisualization: FlatOrbVisualization } => hasKey(value, "FlatOrbVisualization"),
  is3DOrb: (value: unknown): value is { Orb3DVisualization: Orb3DVisualization } => hasKey(value, "Orb3DVisualization"),
};

export type Visuals = VisualsRecord;

export const Visuals = {
  default: (): Visuals => ({ fullscreen: true, visualization: Visualization.default() }),
};

export type MinCompletionKind = "CompletionRate" | "BreathCycles" | "MinSessionCount";

export const MinCompletion = {
  kinds: ["CompletionRate", "BreathCycles", "MinSessionCount"] as const satisfies readonly MinCompletionKind[],
  kind: (value: StreakMinCompletion): MinCompletionKind =>
    hasKey(value, "CompletionRate") ? "CompletionRate" : hasKey(value, "BreathCycles") ? "BreathCycles" : "MinSessionCount",
  defaultFor: (kind: MinCompletionKind): StreakMinCompletion => {
    switch (kind) {
      case "CompletionRate":
        return { CompletionRate: 0.7 };
      case "BreathCycles":
        return { BreathCycles: 20 };
      case "MinSessionCount":
        return { MinSessionCount: 3 };
    }
  },
  default: (): StreakMinCompletion => MinCompletion.defaultFor("MinSessionCount"),
};

export type BreakDaysKind = "DynamicSkipDays" | "FixedRestDays";

export const BreakDays = {
  kinds: ["DynamicSkipDays", "FixedRestDays"] as const satisfies readonly BreakDaysKind[],
  kind: (value: StreakBreakDays): BreakDaysKind => (hasKey(value, "DynamicSkipDays") ? "DynamicSkipDays" : "FixedRestDays"),
  defaultFor: (kind: BreakDaysKind): StreakBreakDays =>
    kind === "DynamicSkipDays" ? { DynamicSkipDays: { allowed: 2 } } : { FixedRestDays: { rest_days: ["Sat", "Sun"] } },
  default: (): StreakBreakDays => BreakDays.defaultFor("DynamicSkipDays"),
};

/** Rest days are always stored in this order, Monday first. */
export const WEEKDAYS: readonly Weekday[] = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

export type SessionStreakCriteria = SessionStreakCriteriaRecord;

export const SessionStreakCriteria = {
  default: (): SessionStreakCriteria => ({ min_completion: MinCompletion.default(), break_days: BreakDays.default() }),
};

export type StreakSettings = StreakSettingsRecord;

export const StreakSettings = {
  default: (): StreakSettings => ({ enabled: true, criteria: SessionStreakCriteria.default() }),
};

export type Settings = SettingsRecord;

export const Settings = {
  /** What the settings window shows until `load_settings` answers; onboarding reads as not completed. */
  default: (): Settings => ({
    pattern: BreathingPatternConfig.default(),
    scheduler: { interval: { mode: "fixed", minutes: 45 }, active_hours: null },
    micro_reminders: { enabled: true, interval_minutes: 15, rounds: 4 },
    auto_pause: { enabled: true },
    visuals: Visuals.default(),
    launch_at_login: true,
    shortcuts: {},
    streak_settings: StreakSettings.default(),
  }),
};
