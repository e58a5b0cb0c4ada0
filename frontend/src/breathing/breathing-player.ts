import type { FrameClock } from "./frame-clock";
import { PlayerState, type PlayerStepper } from "./player-state";
import type { BreathingSequence } from "./sequence";

export interface PlayerListener {
  /** Called for every state the player publishes, with the index of its sequence. */
  publish(state: PlayerState, sequenceIndex: number): void;
  /** Called once the last sequence is over. */
  finish(): void;
  /**
   * The view that shows a state (a countdown's, an orb's), or nothing where no view has to be
   * drawn first. Given, a state whose view has not been drawn (`drawn`) holds the player's clock.
   */
  view?(state: PlayerState, sequenceIndex: number): string | undefined;
}

/**
 * Plays a list of sequences one after another, one stepper step per frame.
 * There is no pause: once started it runs until the list is over or it is stopped;
 * `jump` starts any sequence again and resumes a finished player. Its clock
 * stands still only while a state waits for its view to be drawn: a phase
 * starts when it is on screen, however long its view takes to draw.
 */
export class BreathingPlayer {
  private stepper: PlayerStepper | undefined;
  private index = 0;
  private frame: number | undefined;
  private stopped = false;
  private latest: PlayerState | undefined;
  private drawnView: string | undefined;
  /** Frame time at which the latest state began to wait for its view. */
  private waitingSince: number | undefined;
  /** Frame time spent waiting so far: the steppers run on the frame clock less this. */
  private waited = 0;

  constructor(
    private readonly sequences: readonly BreathingSequence[],
    private readonly clock: FrameClock,
    private readonly listener: PlayerListener,
  ) {}

  start(): void {
    if (this.sequences.length === 0) {
      this.listener.publish(PlayerState.create(), 0);
      this.listener.finish();
      return;
    }
    this.begin(0, this.clock.now());
    this.schedule();
  }

  jump(index: number): void {
    if (this.stopped || index < 0 || index >= this.sequences.length) return;
    this.begin(index, this.clock.now());
    this.schedule();
  }

  /** The view `view` is on screen: a state that waited for it starts now. */
  drawn(view: string): void {
    this.drawnView = view;
    if (this.stopped || !this.latest || this.waitingSince === undefined) return;
    if (this.listener.view?.(this.latest, this.index) !== view) return;
    this.waited += this.clock.now() - this.waitingSince;
    this.waitingSince = undefined;
    this.schedule();
  }

  stop(): void {
    this.stopped = true;
    this.stepper = undefined;
    if (this.frame !== undefined) this.clock.cancel(this.frame);
    this.frame = undefined;
  }

  /**
   * Starts sequence `index` at `time` and publishes its first state; a sequence
   * with nothing to play is passed over. False when the list ran out (finished).
   */
  private begin(index: number, time: number): boolean {
    // What waited for a view is left; the new start is timed from now.
    if (this.waitingSince !== undefined) this.waited += time - this.waitingSince;
    this.waitingSince = undefined;
    for (let i = index; i < this.sequences.length; i++) {
      const stepper = PlayerState.iterator(this.sequences[i]!);
      stepper.next();
      const first = stepper.next(time - this.waited);
      if (first.done) continue;
      this.stepper = stepper;
      this.index = i;
      this.publish(first.value, time);
      return true;
    }
    this.stepper = undefined;
    this.listener.finish();
    return false;
  }

  private publish(state: PlayerState, time: number): void {
    this.latest = state;
    const view = this.listener.view?.(state, this.index);
    if (view !== undefined && view !== this.drawnView) this.waitingSince = time;
    this.listener.publish(state, this.index);
  }

  private readonly onFrame = (time: number): void => {
    this.frame = undefined;
    if (!this.stepper || this.waitingSince !== undefined) return;
    const step = this.stepper.next(time - this.waited);
    if (!step.done) this.publish(step.value, time);
    else if (!this.begin(this.index + 1, time)) return;
    this.schedule();
  };

  /** Asks for the next frame where there is something to step and nothing waits. */
  private schedule(): void {
    if (this.stopped || !this.stepper || this.waitingSince !== undefined || this.frame !== undefined) return;
    this.frame = this.clock.request(this.onFrame);
  }
}
