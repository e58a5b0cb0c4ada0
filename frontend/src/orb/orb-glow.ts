import { glowLayers, whereFadesOut, type GlowLayer } from "./orb-math";

// How far the flat orb's glow shows. A browser drawing in software repaints all
// of a box shadow's painted extent (1.4 blur radii past its spread) on every
// frame the shadow changes, though its outer part rounds to nothing on an 8-bit
// screen; the orb clips its disc to where the glow still shows.

/** Below this alpha the rest of the glow rounds to nothing on an 8-bit screen. */
export const GLOW_FAINTEST = 0.25 / 255;

/** A shadow's Gaussian deviation: CSS defines the blur radius as twice it. */
const deviation = (layer: GlowLayer) => layer.blur / 2;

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
  const steps = 2 * Math.ceil((to - from) / (sigma / 2));
  const h = (to - from) / steps;
  let sum = ring(from) + ring(to);
  for (let i = 1; i < steps; i++) sum += (i % 2 ? 4 : 2) * ring(from + i * h);
  return Math.min(1, (sum * h) / 3);
}

/** The glow's alpha at `r` from the centre of a round disc of radius `discRadius` at level g: its three shadows over one another. */
export function glowAlpha(r: number, discRadius: number, g: number): number {
  let clear = 1;
  for (const layer of glowLayers(g)) clear *= 1 - layer.alpha * blurredDiscCoverage(r, discRadius + layer.spread, deviation(layer));
  return 1 - clear;
}

/**
 * How far past the edge of a round disc of radius `discRadius` its glow at
 * level g shows (GLOW_FAINTEST or more), in the disc's own CSS pixels, to the
 * next whole pixel.
 */
export function glowReach(discRadius: number, g: number): number {
  const outside = Math.max(...glowLayers(g).map((layer) => layer.spread + 8 * deviation(layer)));
  return Math.ceil(whereFadesOut((d) => glowAlpha(discRadius + d, discRadius, g), GLOW_FAINTEST, outside, 1));
}

/**
 * How many CSS pixels the square clipping a round disc's shadows reaches past
 * the disc's box on each side at level g and scale `scale`: to where the glow
 * stops showing, in whole pixels, so that the disc's box, offset as much the
 * other way, never moves. Never inside the box: a clip across the orb's rim
 * changes how the rasterizer smooths the rim's edges.
 */
export function glowClipOutset(discRadius: number, g: number, scale: number): number {
  return Math.max(0, Math.ceil((discRadius + glowReach(discRadius, g)) * scale - discRadius));
}
