import { playableRounds, type BreathingSequence, type SequenceItem } from "./sequence";

/** Where the player stands after a frame; a fresh record every frame. */
export interface PlayerState {
  /** Index of the current item within the sequence. */
  seq: number;
  /** Index of the current phase within that item. */
  phase: number;
  /** Elapsed fraction of the phase, capped at 1; may be a hair below 0 on a first frame. */
  progress: number;
  /** Current round of the item, from 1. */
  round: number;
  /** Elapsed fraction of the current round. */
  phaseProgress: number;
}

/** The stepper's protocol: `next()` first (no time), then `next(frameTime)` per frame until it is done. */
export type PlayerStepper = Generator<PlayerState, void, number>;

function nextPlayable(items: readonly SequenceItem[], from: number): number {
  let s = from;
  while (s < items.length && playableRounds(items[s]!) === 0) s++;
  return s;
}

function* iterator(sequence: BreathingSequence): PlayerStepper {
  const items = sequence.sequence;
  let s = nextPlayable(items, 0);
  let p = 0;
  let r = 1;
  let t0: number | undefined;
  let previous: PlayerState | undefined;
  let now = yield PlayerState.create();
  for (;;) {
    if (s >= items.length) return;
    if (previous && previous.progress >= 1) {
      const item = items[s]!;
      const next = (p + 1) % item.phases.length;
      if (next === 0 && r >= item.rounds) {
        s = nextPlayable(items, s + 1);
        if (s >= items.length) return;
        p = 0;
        r = 1;
      } else {
        if (next === 0) r += 1;
        p = next;
      }
      // The time between a phase's end and this frame is not carried over.
      t0 = now;
    }
    t0 ??= now;
    const phases = items[s]!.phases;
    const progress = Math.min((now - t0) / 1000 / phases[p]!.duration, 1);
    previous = { seq: s, phase: p, progress, round: r, phaseProgress: p / phases.length + progress / phases.length };
    now = yield previous;
  }
}

export const PlayerState = {
  create: (): PlayerState => ({ seq: 0, phase: 0, progress: 0, round: 1, phaseProgress: 0 }),
  iterator,
};

/** How far a playlist entry has played, 0 to 1, from the state of its sequence. */
export function calculateProgress(state: PlayerState, rounds: number): number {
  if (rounds <= 0) return 0;
  return (state.round - 1) / rounds + state.phaseProgress / rounds;
}
