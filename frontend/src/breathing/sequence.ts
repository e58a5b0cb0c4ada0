import type { BreathCyclePattern, BreathCyclePreset } from "@/bridge/types";

export type PhaseType = "inhale" | "hold-in" | "exhale" | "hold-out";

export interface PhaseSpec {
  type: PhaseType;
  /** Seconds, greater than 0. */
  duration: number;
  /** Countdown phases only: one to three lines, shown one after another. */
  instructions?: string[];
}

export interface SequenceItem {
  kind: "countdown" | "breathing";
  phases: PhaseSpec[];
  /** How many times the phases play in a row. */
  rounds: number;
}

export interface BreathingSequence {
  sequence: SequenceItem[];
}

/** A static pattern: a preset's four lengths with the configuration's rounds and countdown. */
export interface ResolvedPattern extends BreathCyclePattern {
  rounds: number;
  /** Seconds, possibly fractional. */
  countdown_seconds: number;
}

/** The leading countdown of a playlist, standing in its section list. */
export interface CountdownPreset {
  countdown_seconds: number;
}

export interface ResolvedPlaylistSection {
  rounds: number;
  preset: BreathCyclePreset | CountdownPreset;
}

export interface ResolvedPlaylist {
  id: number;
  name: string;
  description: string;
  countdown_seconds: number;
  sections: ResolvedPlaylistSection[];
}

export type ResolvedPatternConfig = ResolvedPattern | ResolvedPlaylist;

export const ResolvedPatternConfig = {
  isPlaylist: (value: ResolvedPatternConfig | null | undefined): value is ResolvedPlaylist =>
    typeof value === "object" && value !== null && "id" in value && "name" in value && "sections" in value,
};

export const SectionPreset = {
  isCountdown: (preset: ResolvedPlaylistSection["preset"]): preset is CountdownPreset => "countdown_seconds" in preset,
  isPreset: (preset: ResolvedPlaylistSection["preset"]): preset is BreathCyclePreset => "id" in preset,
};

/**
 * Items with no round or no phase play nothing: the player passes over them and
 * the session plan holds nothing for them (0 rounds is a choice the settings offer).
 */
export function playableRounds(item: SequenceItem): number {
  return item.rounds > 0 && item.phases.length > 0 ? item.rounds : 0;
}

const SIT_BACK = "Sit back in your chair...";
const LOWER_SHOULDERS = "Lower your shoulders...";
const GET_READY = "Get ready to inhale in...";

/** Longer countdowns get more lines, so each line stays on screen a while. */
export function countdownInstructions(seconds: number): string[] {
  return [...(seconds > 8 ? [SIT_BACK] : []), ...(seconds > 5 ? [LOWER_SHOULDERS] : []), GET_READY];
}

function countdownItem(seconds: number, instructions: string[]): SequenceItem {
  return { kind: "countdown", phases: [{ type: "exhale", duration: seconds, instructions }], rounds: 1 };
}

function breathingItem(pattern: BreathCyclePattern, rounds: number): SequenceItem {
  const lengths: [PhaseType, number][] = [
    ["inhale", pattern.inhale],
    ["hold-in", pattern.hold_in],
    ["exhale", pattern.exhale],
    ["hold-out", pattern.hold_out],
  ];
  const phases = lengths.filter(([, seconds]) => seconds > 0).map(([type, duration]) => ({ type, duration }));
  return { kind: "breathing", phases, rounds };
}

export function buildPatternSequence(pattern: ResolvedPattern): BreathingSequence {
  const c = pattern.countdown_seconds;
  const breathing = breathingItem(pattern, pattern.rounds);
  return {
    sequence: [...(c > 0 ? [countdownItem(c, countdownInstructions(c))] : []), ...(playableRounds(breathing) > 0 ? [breathing] : [])],
  };
}

/** One sequence per section, in order, so sequence i always belongs to section i. */
export function buildPlaylistSequences(playlist: ResolvedPlaylist): BreathingSequence[] {
  return playlist.sections.map(({ preset, rounds }) =>
    SectionPreset.isCountdown(preset)
      ? { sequence: [countdownItem(preset.countdown_seconds, [GET_READY])] }
      : buildPatternSequence({ ...preset.pattern, rounds, countdown_seconds: 0 }),
  );
}

/** Build once per resolved value and hand the same list on: a new list restarts the player. */
export function buildSequences(config: ResolvedPatternConfig): BreathingSequence[] {
  return ResolvedPatternConfig.isPlaylist(config) ? buildPlaylistSequences(config) : [buildPatternSequence(config)];
}

const PHASE_LABELS: Record<PhaseType, string> = {
  inhale: "Inhale",
  "hold-in": "Hold",
  exhale: "Exhale",
  "hold-out": "Hold",
};

/** The line under the orb: the countdown's instruction for this point of the phase, else the phase's name. */
export function instructionLine(phase: PhaseSpec, progress: number): string {
  const lines = phase.instructions;
  if (!lines || lines.length === 0) return PHASE_LABELS[phase.type];
  // Progress is 1 on a phase's last frame and a hair below 0 on some first frames.
  return lines[Math.floor(progress * lines.length)] ?? lines[lines.length - 1]!;
}

export function sectionMeta(preset: ResolvedPlaylistSection["preset"]): { label: string; description: string } {
  if (SectionPreset.isCountdown(preset)) {
    return { label: `Countdown for ${preset.countdown_seconds} sec`, description: "Get ready to start your session" };
  }
  return { label: preset.label, description: preset.description };
}
