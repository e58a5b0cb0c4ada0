// A disc under a Gaussian blur, drawn as a radial gradient: the same picture as a blur filter over
// a round element, without the filter. A software renderer runs a large blur again over every
// frame that changes anything beneath or above it, which a gradient never needs.

/** exp(-x) I0(x), the scaled modified Bessel function of order 0 (Abramowitz and Stegun 9.8.1, 9.8.2). */
function scaledBesselI0(x: number): number {
  const t = x / 3.75;
  if (t < 1) {
    const u = t * t;
    const i0 = 1 + u * (3.5156229 + u * (3.0899424 + u * (1.2067492 + u * (0.2659732 + u * (0.0360768 + u * 0.0045813)))));
    return i0 * Math.exp(-x);
  }
  const v = 1 / t;
  const series =
    0.39894228 +
    v *
      (0.01328592 +
        v *
          (0.00225319 + v * (-0.00157565 + v * (0.00916281 + v * (-0.02057706 + v * (0.02635537 + v * (-0.01647633 + v * 0.00392377)))))));
  return series / Math.sqrt(x);
}

/**
 * How much of a disc of `radius` a Gaussian blur of standard deviation `sigma` leaves at distance
 * `r` from its centre, from 0 to 1: the blur's kernel integrated over the disc, ring by ring.
 */
export function blurredDiscCoverage(r: number, radius: number, sigma: number): number {
  const steps = 256; // even, for Simpson's rule
  const h = radius / steps;
  const ring = (rho: number) =>
    (rho / (sigma * sigma)) * Math.exp(-((r - rho) ** 2) / (2 * sigma * sigma)) * scaledBesselI0((r * rho) / (sigma * sigma));
  let sum = ring(0) + ring(radius);
  for (let i = 1; i < steps; i++) sum += (i % 2 === 1 ? 4 : 2) * ring(i * h);
  return Math.min(1, Math.max(0, (sum * h) / 3));
}

/** How far from its centre the blurred disc shows: past it less than 1/1000 of it is left. */
export function blurredDiscReach(radius: number, sigma: number): number {
  return radius + 3.3 * sigma;
}

/**
 * A CSS radial gradient, centred in its box, that draws the blurred disc in `color` (any CSS
 * colour, a custom property too) out to its reach, in `stops` even steps.
 */
export function blurredDiscGradient(color: string, radius: number, sigma: number, stops = 40): string {
  const reach = blurredDiscReach(radius, sigma);
  const parts: string[] = [];
  for (let i = 0; i <= stops; i++) {
    const r = (reach * i) / stops;
    const share = (blurredDiscCoverage(r, radius, sigma) * 100).toFixed(2);
    parts.push(`color-mix(in oklab, ${color} ${share}%, transparent) ${r.toFixed(1)}px`);
  }
  return `radial-gradient(circle ${reach.toFixed(1)}px at center, ${parts.join(", ")})`;
}
