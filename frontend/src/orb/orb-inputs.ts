import type { CSSProperties } from "react";
import type { PlayerFrames } from "@/breathing/player-frames";
import type { PlayerState } from "@/breathing/player-state";
import { instructionLine, type BreathingSequence, type PhaseSpec } from "@/breathing/sequence";
import { countdownNumber } from "./orb-math";

/** What every orb draws from: the sequence being played and the player's latest state. */
export interface OrbProps {
  sequence: BreathingSequence;
  state: PlayerState;
  /** Given, the orb follows every frame from here between redraws. */
  frames?: PlayerFrames;
  /** Called once the orb's first frame has been drawn (useFirstFrameDrawn). */
  onDrawn?: () => void;
  className?: string;
  style?: CSSProperties;
}

export function currentPhase(sequence: BreathingSequence, state: PlayerState): PhaseSpec | undefined {
  return sequence.sequence[state.seq]?.phases[state.phase];
}

export const isHold = (phase: PhaseSpec) => phase.type === "hold-in" || phase.type === "hold-out";

/**
 * What a breathing view draws of a state, but for the orb's own motion: the
 * item, phase and round, the numbers and the instruction line. Handed to the
 * player as `shown`, so the view is redrawn only when it changes.
 */
export function shownOfState(sequence: BreathingSequence | undefined, state: PlayerState, index: number): string {
  const phase = sequence?.sequence[state.seq]?.phases[state.phase];
  if (!phase) return `${index}`;
  return [
    index,
    state.seq,
    state.phase,
    state.round,
    countdownNumber(phase.duration, state.progress),
    instructionLine(phase, state.progress),
  ].join("|");
}
