import { PlayerState } from "./player-state";
import type { BreathingSequence } from "./sequence";

/** The player's latest state, newer than a redraw's when frames went by without one. */
export interface PlayerFrame {
  state: PlayerState;
  /** The sequence that state belongs to. */
  sequence: BreathingSequence | undefined;
}

/**
 * Every state the player makes, heard inside the frame that made it: what moves
 * on every frame (an orb's scale and glow) is written from here without a redraw
 * of the page.
 */
export class PlayerFrames {
  private latest: PlayerFrame = { state: PlayerState.create(), sequence: undefined };
  private readonly listeners = new Set<(frame: PlayerFrame) => void>();

  current(): PlayerFrame {
    return this.latest;
  }

  /** Gives the way to stop listening. */
  subscribe(listener: (frame: PlayerFrame) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  set(frame: PlayerFrame): void {
    this.latest = frame;
    for (const listener of this.listeners) listener(frame);
  }
}
