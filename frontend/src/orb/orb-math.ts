import type { PhaseType } from "@/breathing/sequence";

/** Both orbs ease a phase's progress p the same way: 0, 0.5 and 1 at p = 0, 0.5 and 1. */
export function easeInOutSine(p: number): number {
  return (1 - Math.cos(Math.PI * p)) / 2;
}

export function discScale(type: PhaseType, e: number): number {
  switch (type) {
    case "inhale":
      return 0.5 + 0.5 * e;
    case "hold-in":
      return 1;
    case "exhale":
      return 1 - 0.5 * e;
    case "hold-out":
      return 0.5;
  }
}

/** The glow follows the breath and pulses through two sine periods during a hold. */
export function glowLevel(type: PhaseType, e: number): number {
  switch (type) {
    case "inhale":
      return e;
    case "hold-in":
      return 0.85 + 0.15 * Math.sin(4 * Math.PI * e);
    case "exhale":
      return 1 - e;
    case "hold-out":
      return 0.1 + 0.05 * Math.sin(4 * Math.PI * e);
  }
}

/**
 * Where a curve that falls all the way out drops below `faintest`, between 0
 * and `outside` (where it is below already), to within `tolerance`: the first
 * point found below it, by halving.
 */
export function whereFadesOut(curve: (x: number) => number, faintest: number, outside: number, tolerance: number): number {
  let inside = 0;
  while (outside - inside > tolerance) {
    const middle = (inside + outside) / 2;
    if (curve(middle) < faintest) outside = middle;
    else inside = middle;
  }
  return outside;
}

/** One of the glow's shadows, in CSS pixels: its blur radius, its spread and its alpha. */
export interface GlowLayer {
  blur: number;
  spread: number;
  alpha: number;
}

/** The glow at level g: three layers, the tightest first. */
export function glowLayers(g: number): GlowLayer[] {
  return [
    { blur: 12 + 24 * g, spread: 2 + 10 * g, alpha: 0.15 + 0.18 * g },
    { blur: 36 + 48 * g, spread: 6 + 18 * g, alpha: 0.06 + 0.09 * g },
    { blur: 60 + 60 * g, spread: 12 + 24 * g, alpha: 0.02 + 0.04 * g },
  ];
}

/** Three outer shadows, the tightest drawn on top. */
export function glowShadow(g: number): string {
  return glowLayers(g)
    .map(({ blur, spread, alpha }) => `0 0 ${blur}px ${spread}px rgba(140, 120, 250, ${alpha})`)
    .join(", ");
}

/** Whole seconds left in the phase, as an orb counts them (one more than the countdown). */
export function orbCount(duration: number, progress: number): number {
  return countdownNumber(duration, progress) + 1;
}

/** A 10 s countdown reads 10 at its start, then 9 down to 0 through its last second. */
export function countdownNumber(duration: number, progress: number): number {
  return Math.ceil(duration) - Math.ceil(progress * duration);
}

/** A small 32-bit generator: the same seed gives the same numbers, 0 to 1 inclusive. */
export function seededRandom(seed: number): () => number {
  let t = seed >>> 0;
  return () => {
    t = Math.imul(t ^ (t >>> 15), t | 1) >>> 0;
    t = (t ^ (t + Math.imul(t ^ (t >>> 7), t | 61))) >>> 0;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967295;
  };
}

/**
 * The outline of the "Uneven" orb: it morphs from one seeded shape towards
 * another through an inhale or exhale, most uneven at mid-phase and a circle at
 * both ends and through the holds. The shapes depend only on the round and the
 * phase's index, so they hold still for a whole phase.
 */
export function unevenBorderRadius(round: number, phase: number, type: PhaseType, e: number, unevenness: number): string {
  const seed = round * 997 + phase * 101;
  const from = seededRandom(seed);
  const to = seededRandom(seed + 1);
  const a = Array.from({ length: 8 }, () => 42 + from() * unevenness);
  const b = Array.from({ length: 8 }, () => 42 + to() * unevenness);
  const swell = type === "inhale" || type === "exhale" ? Math.sin(Math.PI * e) : 0;
  const r = a.map((aj, j) => 50 + (aj + (b[j]! - aj) * e - 50) * swell);
  const corners = (values: number[]) => values.map((v) => `${v}%`).join(" ");
  return `${corners(r.slice(0, 4))} / ${corners(r.slice(4))}`;
}
