// The settings record as the native side sends and takes it (snake-case fields).

export type BreathingPatternConfig =
  { Static: { preset_id: number; countdown_seconds: number; rounds: number } } | { Playlist: { playlist_id: number } };

export type IntervalMode = { mode: "fixed"; minutes: number } | { mode: "random"; min_minutes: number; max_minutes: number };

export interface ActiveHours {
  start: number;
  end: number;
}

export interface NotificationSettings {
  notification_type: "BreathingPrompt";
  duration: number;
}

export interface SchedulerConfig {
  interval: IntervalMode;
  active_hours: ActiveHours | null;
  /** Absent from the pages' own default. */
  notification?: NotificationSettings | null;
}

export interface MicroRemindersSettings {
  enabled: boolean;
  interval_minutes: number;
  rounds: number;
  /** Absent or 0: the micro breath plays its own 4 s in, 4 s out. */
  preset_id?: number | null;
}

export interface AutoPauseSettings {
  enabled: boolean;
}

export type OrbAnimationMode = "Default" | "Uneven";

export type Visualization =
  | { FlatOrbVisualization: { orb_animation_mode: OrbAnimationMode; orb_unevenness: number } }
  | { Orb3DVisualization: Record<string, never> };

export interface VisualsSettings {
  fullscreen: boolean;
  visualization: Visualization;
}

export type ShortcutTrigger = "BreathingStarted" | "BreathingEnded" | "MicroBreathStarted" | "MicroBreathEnded";

export interface Shortcut {
  name: string;
}

export type Weekday = "Mon" | "Tue" | "Wed" | "Thu" | "Fri" | "Sat" | "Sun";

export type StreakMinCompletion = { CompletionRate: number } | { BreathCycles: number } | { MinSessionCount: number };

export type StreakBreakDays = { DynamicSkipDays: { allowed: number } } | { FixedRestDays: { rest_days: Weekday[] } };

export interface SessionStreakCriteria {
  min_completion: StreakMinCompletion;
  break_days: StreakBreakDays;
}

export interface StreakSettings {
  enabled: boolean | null;
  criteria: SessionStreakCriteria;
}

export interface Settings {
  pattern: BreathingPatternConfig;
  scheduler: SchedulerConfig;
  micro_reminders: MicroRemindersSettings;
  auto_pause: AutoPauseSettings;
  visuals: VisualsSettings;
  launch_at_login: boolean;
  /** Absent reads as not completed. */
  completed_onboarding?: boolean;
  shortcuts: Partial<Record<ShortcutTrigger, Shortcut[]>>;
  streak_settings: StreakSettings;
}
