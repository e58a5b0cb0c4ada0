import type { FrameClock } from "@/breathing/frame-clock";

/** A frame clock that runs a frame only when a test says so, at the time it names. */
export class FakeFrameClock implements FrameClock {
  time = 0;
  private readonly callbacks = new Map<number, (time: number) => void>();
  private nextHandle = 1;

  now(): number {
    return this.time;
  }

  request(callback: (time: number) => void): number {
    const handle = this.nextHandle++;
    this.callbacks.set(handle, callback);
    return handle;
  }

  cancel(handle: number): void {
    this.callbacks.delete(handle);
  }

  get pendingFrames(): number {
    return this.callbacks.size;
  }

  /** Runs the requested frames with the timestamp `time` (default: one 16 ms frame later). */
  frame(time = this.time + 16): void {
    this.time = time;
    const due = [...this.callbacks.values()];
    this.callbacks.clear();
    for (const callback of due) callback(time);
  }

  /** Runs frames every `step` ms up to `until`, for as long as frames are requested. */
  runUntil(until: number, step = 16): void {
    while (this.callbacks.size > 0 && this.time + step <= until) this.frame(this.time + step);
  }
}
