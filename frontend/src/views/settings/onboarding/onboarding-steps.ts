import { BreathingPatternConfig, type Settings } from "@/breathing/records";
import type { BreathCyclePreset } from "@/bridge/types";

export const ONBOARDING_STEPS = ["splash", "pattern", "reminder", "launch-at-login", "summary", "welcome"] as const;
export type OnboardingStepId = (typeof ONBOARDING_STEPS)[number];

const LAST = ONBOARDING_STEPS.length - 1;

/** Moves by one step, never before the first nor past the last. */
export const stepAfter = (index: number) => Math.min(index + 1, LAST);
export const stepBefore = (index: number) => Math.max(index - 1, 0);

/** The step bar with "Back" and "Next" closes the three choosing steps only. */
export const hasStepNavigation = (id: OnboardingStepId) => id === "pattern" || id === "reminder" || id === "launch-at-login";

/** The current dot is wide and bright; earlier ones are brighter than later ones. */
export function dotLook(dot: number, current: number): { width: number; opacity: number } {
  if (dot === current) return { width: 20, opacity: 1 };
  return { width: 6, opacity: dot < current ? 0.5 : 0.25 };
}

export function intervalSummary(interval: Settings["scheduler"]["interval"]): string {
  return interval.mode === "fixed" ? `Every ${interval.minutes} min` : `Every ${interval.min_minutes}–${interval.max_minutes} min`;
}

/**
 * The flow offers only presets, yet a settings file that was never onboarded
 * may hold a playlist; the row then says so, and shows a dash while the preset loads.
 */
export function patternSummary(
  pattern: Settings["pattern"],
  preset: { status: "pending" | "error" | "success"; data?: BreathCyclePreset },
): string {
  if (BreathingPatternConfig.isPlaylist(pattern)) return "Playlist";
  if (preset.status === "pending") return "—";
  if (!preset.data) return "Unknown preset";
  const p = preset.data.pattern;
  return `Inhale ${p.inhale}s, Hold in ${p.hold_in}s, Exhale ${p.exhale}s, Hold out ${p.hold_out}s`;
}

export const completedRecord = (settings: Settings): Settings => ({ ...settings, completed_onboarding: true });
