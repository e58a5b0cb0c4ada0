import type { FrameClock } from "./frame-clock";
import { PlayerState, type PlayerStepper } from "./player-state";
import type { BreathingSequence } from "./sequence";

export interface PlayerListener {
  /** Called for every state the player publishes, with the index of its sequence. */
  publish(state: PlayerState, sequenceIndex: number): void;
  /** Called once the last sequence is over. */
  finish(): void;
}

/**
 * Plays a list of sequences one after another, one stepper step per frame.
 * There is no pause: once started it runs until the list is over or it is stopped;
 * `jump` starts any sequence again and resumes a finished player.
 */
export class BreathingPlayer {
  private stepper: PlayerStepper | undefined;
  private index = 0;
  private frame: number | undefined;
  private stopped = false;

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
    if (this.begin(0, this.clock.now())) this.request();
  }

  jump(index: number): void {
    if (this.stopped || index < 0 || index >= this.sequences.length) return;
    const wasRunning = this.frame !== undefined;
    if (this.begin(index, this.clock.now()) && !wasRunning) this.request();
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
    for (let i = index; i < this.sequences.length; i++) {
      const stepper = PlayerState.iterator(this.sequences[i]!);
      stepper.next();
      const first = stepper.next(time);
      if (first.done) continue;
      this.stepper = stepper;
      this.index = i;
      this.listener.publish(first.value, i);
      return true;
    }
    this.stepper = undefined;
    this.listener.finish();
    return false;
  }

  private readonly onFrame = (time: number): void => {
    this.frame = undefined;
    if (!this.stepper) return;
    const step = this.stepper.next(time);
    if (!step.done) this.listener.publish(step.value, this.index);
    else if (!this.begin(this.index + 1, time)) return;
    this.request();
  };

  private request(): void {
    this.frame = this.clock.request(this.onFrame);
  }
}
