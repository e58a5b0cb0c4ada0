import { useCallback, useEffect, useEffectEvent, useRef, useState } from "react";
import { BreathingPlayer } from "./breathing-player";
import { animationFrameClock, type FrameClock } from "./frame-clock";
import { PlayerFrames } from "./player-frames";
import { PlayerState } from "./player-state";
import type { BreathingSequence } from "./sequence";

export interface BreathingPlayerCallbacks {
  /** Called once the last sequence is over (again after a jump that played on to the end). */
  onFinish?: () => void;
  /**
   * Called for every state, inside the frame that made it: what must see every
   * frame (the session recorder) cannot wait for a redraw.
   */
  onState?: (state: PlayerState, sequenceIndex: number) => void;
  /**
   * What the caller's redraw shows of a state. Given, a state is published (and
   * the caller redrawn) only when this changes; `frames` still hears every one.
   * Without it every frame redraws.
   */
  shown?: (state: PlayerState, sequenceIndex: number) => string;
  /**
   * The view that shows a state, or nothing. Given, a state whose view has not yet been
   * reported drawn (`drawn`) waits, and the player's clock with it: a phase starts once it is on
   * screen, and the time its view took to draw is neither played nor recorded.
   */
  view?: (state: PlayerState, sequenceIndex: number) => string | undefined;
}

export interface BreathingPlayerView {
  state: PlayerState;
  sequences: readonly BreathingSequence[];
  sequenceIndex: number;
  setIndex: (index: number) => void;
  /** Every state, inside its frame, for what must move on every frame. */
  frames: PlayerFrames;
  /** Says that `view` is on screen: its first frame has been drawn. */
  drawn: (view: string) => void;
}

/**
 * Plays `sequences` on the animation-frame clock. Only a different list object
 * restarts it, so callers build the list once per pattern; the callbacks are read
 * afresh on every frame and may change at any time.
 */
export function useBreathingPlayer(
  sequences: readonly BreathingSequence[],
  callbacks: BreathingPlayerCallbacks = {},
  clock: FrameClock = animationFrameClock,
): BreathingPlayerView {
  const [state, setState] = useState(PlayerState.create);
  const [sequenceIndex, setSequenceIndex] = useState(0);
  const player = useRef<BreathingPlayer | undefined>(undefined);
  const [frames] = useState(() => new PlayerFrames());
  const lastShown = useRef<string | undefined>(undefined);
  // A view drawn for an earlier list is still on screen for the next one.
  const lastDrawn = useRef<string | undefined>(undefined);

  const publish = useEffectEvent((next: PlayerState, index: number) => {
    frames.set({ state: next, sequence: sequences[index] });
    const shown = callbacks.shown?.(next, index);
    if (shown === undefined || shown !== lastShown.current) {
      lastShown.current = shown;
      setState(next);
      setSequenceIndex(index);
    }
    callbacks.onState?.(next, index);
  });
  const finish = useEffectEvent(() => callbacks.onFinish?.());
  const view = useEffectEvent((state: PlayerState, index: number) => callbacks.view?.(state, index));

  useEffect(() => {
    const current = new BreathingPlayer(sequences, clock, {
      publish: (next, index) => publish(next, index),
      finish: () => finish(),
      view: (state, index) => view(state, index),
    });
    player.current = current;
    lastShown.current = undefined;
    if (lastDrawn.current !== undefined) current.drawn(lastDrawn.current);
    current.start();
    return () => current.stop();
  }, [sequences, clock]);

  const setIndex = useCallback((index: number) => player.current?.jump(index), []);
  const drawn = useCallback((shown: string) => {
    lastDrawn.current = shown;
    player.current?.drawn(shown);
  }, []);
  return { state, sequences, sequenceIndex, setIndex, frames, drawn };
}
