import type { CSSProperties } from "react";
import type { PlayerFrames } from "@/breathing/player-frames";
import type { PlayerState } from "@/breathing/player-state";
import type { BreathingSequence, PhaseSpec } from "@/breathing/sequence";

/** What every orb draws from: the sequence being played and the player's latest state. */
export interface OrbProps {
  sequence: BreathingSequence;
  state: PlayerState;
  /** Given, the orb follows every frame from here between redraws. */
  frames?: PlayerFrames;
  className?: string;
  style?: CSSProperties;
}

export function currentPhase(sequence: BreathingSequence, state: PlayerState): PhaseSpec | undefined {
  return sequence.sequence[state.seq]?.phases[state.phase];
}

export const isHold = (phase: PhaseSpec) => phase.type === "hold-in" || phase.type === "hold-out";
