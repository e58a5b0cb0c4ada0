/**
 * The places of an integer as shown: the absolute value's digits left-padded
 * with "0" to `minDigits`, listed from the right so each keeps its place as the
 * number grows or shrinks.
 */
export function rollingDigits(shown: number, minDigits: number): { negative: boolean; placesFromRight: string[] } {
  const integer = Math.round(shown);
  const text = Math.abs(integer).toString().padStart(Math.max(1, minDigits), "0");
  return { negative: integer < 0, placesFromRight: [...text].reverse() };
}

/** How long a place's roll takes: the time since it last changed, at most `maxSeconds`. */
export function flipSeconds(sinceLastChangeMs: number, maxSeconds: number): number {
  return Math.max(0, Math.min(sinceLastChangeMs / 1000, maxSeconds));
}
