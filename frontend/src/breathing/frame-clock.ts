/** The animation-frame clock the player runs on; tests hand in their own. */
export interface FrameClock {
  /** The frame clock's current time in milliseconds (`performance.now()`). */
  now(): number;
  /** Asks for one frame; the callback gets the frame's own timestamp. */
  request(callback: (time: number) => void): number;
  cancel(handle: number): void;
}

export const animationFrameClock: FrameClock = {
  now: () => performance.now(),
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};
