import type { BreathingPatternConfig } from "../types";
import { invoke } from "../transport";

/** The pattern a start-breathing link left, or null: then the settings' pattern plays. */
export function takeQueuedBreathingPattern(): Promise<BreathingPatternConfig | null> {
  return invoke<BreathingPatternConfig | null>("take_queued_breathing_pattern");
}
