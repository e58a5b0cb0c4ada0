export interface ColorStep {
  from: number;
  color: string;
}

/** Either a gradient spread evenly over 0..100 or thresholds, each colour from its `from` upwards. */
export type RingColors = readonly string[] | readonly ColorStep[];

export function clampPercent(value: number): number {
  if (!Number.isFinite(value)) return 0;
  return Math.min(100, Math.max(0, value));
}

function isStepList(colors: RingColors): colors is readonly ColorStep[] {
  return typeof colors[0] === "object";
}

function gradientColor(colors: readonly string[], value: number): string {
  if (colors.length === 1) return colors[0]!;
  const position = (value / 100) * (colors.length - 1);
  const index = Math.min(Math.floor(position), colors.length - 2);
  const fraction = position - index;
  const current = colors[index]!;
  if (fraction === 0) return current;
  return `color-mix(in oklch, ${colors[index + 1]!} ${(fraction * 100).toFixed(2)}%, ${current})`;
}

function stepColor(steps: readonly ColorStep[], value: number): string {
  const sorted = [...steps].sort((a, b) => a.from - b.from);
  let chosen = sorted[0]!;
  for (const step of sorted) if (step.from <= value) chosen = step;
  return chosen.color;
}

/** The ring's stroke for `value` per cent; undefined when no colours are given. */
export function ringColor(colors: RingColors | undefined, value: number): string | undefined {
  if (!colors || colors.length === 0) return undefined;
  const clamped = clampPercent(value);
  return isStepList(colors) ? stepColor(colors, clamped) : gradientColor(colors, clamped);
}
