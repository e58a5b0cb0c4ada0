// Presets, playlists and recorded sessions as the data commands exchange them.

export interface BreathCyclePattern {
  inhale: number;
  hold_in: number;
  exhale: number;
  hold_out: number;
}

export interface BreathCyclePreset {
  id: number;
  label: string;
  description: string;
  pattern: BreathCyclePattern;
  is_builtin: boolean;
}

export type BreathCyclePresetCreatePayload = Pick<BreathCyclePreset, "label" | "description" | "pattern">;

export interface PlaylistSection {
  breath_cycle_preset_id: number;
  rounds: number;
  seq: number;
}

export interface Playlist {
  id: number;
  name: string;
  description: string;
  countdown_seconds: number;
  sections: PlaylistSection[];
}

export type PlaylistCreatePayload = Omit<Playlist, "id">;

export type BreathPhaseType = "countdown" | "inhale" | "hold-in" | "exhale" | "hold-out";

export type BreathSessionCompletionType = "finished" | "skipped" | "snoozed";

export interface BreathSessionSequencePhaseStats {
  phase_type: BreathPhaseType;
  duration_ms: number;
  completion_rate: number;
}

export interface BreathSessionSequenceStats {
  phases: BreathSessionSequencePhaseStats[];
}

export interface BreathSessionStatsCreatePayload {
  /** UTC instant with milliseconds and "Z", as `Date.prototype.toISOString` writes it. */
  started_date: string;
  completed_date: string | null;
  completion_type: BreathSessionCompletionType;
  sequences: BreathSessionSequenceStats[];
}

export interface BreathSessionStats extends BreathSessionStatsCreatePayload {
  id: number;
}
