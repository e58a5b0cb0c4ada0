import OUTLINES from "./lettering-outlines.json";

export interface Stroke {
  /** The closed outline of the ink of one pen stroke (scripts/draw-letterings.mjs draws it). */
  d: string;
  /** Seconds. */
  delay: number;
  /** Seconds. */
  duration: number;
}

export interface Lettering {
  viewBox: string;
  label: string;
  strokes: Stroke[];
}

type Timing = Omit<Stroke, "d">;

// The outlines come in the order the strokes are written, one for each timing (letterings.test.ts).
function lettering(viewBox: string, label: string, outlines: string[], timings: Timing[]): Lettering {
  return { viewBox, label, strokes: timings.map((timing, i) => ({ d: outlines[i] ?? "", ...timing })) };
}

const at = (delay: number, duration: number): Timing => ({ delay, duration });

// H, H, e, l, l, o.
export const GREETING = lettering("0 0 384 153", "Hello", OUTLINES.greeting, [
  at(0, 0.5),
  at(0.55, 0.38),
  at(0.98, 0.35),
  at(1.2, 0.35),
  at(1.6, 0.42),
  at(2.05, 0.12),
]);

// W, e, l, c, o, m, e, !, and the dot of the !.
export const WELCOME = lettering("0 0 667 156", "Welcome!", OUTLINES.welcome, [
  at(0, 0.4),
  at(0.25, 0.25),
  at(0.5, 0.2),
  at(0.75, 0.18),
  at(0.95, 0.28),
  at(1.15, 0.38),
  at(1.45, 0.25),
  at(1.65, 0.18),
  at(1.78, 0.16),
]);
