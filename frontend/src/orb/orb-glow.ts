import { blurredDiscCoverage } from "@/ui/blurred-disc";
import { glowLayers, whereFadesOut, type GlowLayer } from "./orb-math";

// How far the flat orb's glow shows. A browser drawing in software repaints all
// of a box shadow's painted extent (1.4 blur radii past its spread) on every
// frame the shadow changes, though its outer part rounds to nothing on an 8-bit
// screen; the orb clips its disc to where the glow still shows.

/** Below this alpha the rest of the glow rounds to nothing on an 8-bit screen. */
export const GLOW_FAINTEST = 0.25 / 255;

/** A shadow's Gaussian deviation: CSS defines the blur radius as twice it. */
const deviation = (layer: GlowLayer) => layer.blur / 2;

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
