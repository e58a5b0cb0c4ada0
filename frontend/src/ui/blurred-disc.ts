// A disc under a Gaussian blur, drawn as a radial gradient: the same picture as a blur filter over
// a round element, without the filter. A software renderer runs a large blur again over every
// frame that changes anything beneath or above it, which a gradient never needs.

/** e^-x I0(x), the scaled modified Bessel function of order 0 (Abramowitz and Stegun 9.8.1 and 9.8.2). */
function scaledBesselI0(x: number): number {
  if (x < 3.75) {
    const t = (x / 3.75) ** 2;
    const i0 = 1 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    return i0 * Math.exp(-x);
  }
  const t = 3.75 / x;
  const series =
    0.39894228 +
    t *
      (0.01328592 +
        t *
          (0.00225319 + t * (-0.00157565 + t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
  return series / Math.sqrt(x);
}

/**
 * How much of a disc of radius `rho`, blurred by a Gaussian of deviation
 * `sigma`, covers a point `r` from its centre: the integral over the disc's
 * rings of the Gaussian's ring average, by Simpson's rule over the rings within
 * eight deviations of the point (the rest add less than 1e-14). Browsers blur
 * shadows with box blurs standing in for the Gaussian, whose tails end sooner.
 */
export function blurredDiscCoverage(r: number, rho: number, sigma: number): number {
  const from = Math.max(0, r - 8 * sigma);
  const to = Math.min(rho, r + 8 * sigma);
  if (to <= from) return 0;
  const s2 = sigma * sigma;
  const ring = (t: number) => (t / s2) * Math.exp(-((r - t) ** 2) / (2 * s2)) * scaledBesselI0((r * t) / s2);
  const steps = 2 * Math.ceil((to - from) / (sigma / 4));
  const h = (to - from) / steps;
  let sum = ring(from) + ring(to);
  for (let i = 1; i < steps; i++) sum += (i % 2 ? 4 : 2) * ring(from + i * h);
  return Math.min(1, (sum * h) / 3);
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
