import type { PhaseType } from "@/breathing/sequence";
import { mixRgb, type Orb3DLook, type ParsedPalette, type Rgb } from "./orb3d-look";
import { glowLevel, whereFadesOut } from "./orb-math";

/** What the breath drives: the sphere's size, its halo, its lumps and the cross-fade to the holding colours. */
export interface Orb3DFrameValues {
  radius: number;
  glow: number;
  wobble: number;
  hold: number;
}

export interface Orb3DFrame extends Orb3DFrameValues {
  /** Seconds since the orb's frame loop started. */
  time: number;
}

/** Where the orb is heading for the current phase, at eased progress e. */
export function orb3DTargets(type: PhaseType, e: number, look: Orb3DLook): Orb3DFrameValues {
  const x = look.exhaled_scale;
  const holding = type === "hold-in" || type === "hold-out";
  const radius = type === "inhale" ? x + e * (1 - x) : type === "hold-in" ? 1 : type === "exhale" ? 1 - e * (1 - x) : x;
  const wobble = holding ? look.hold_wobble : look.hold_wobble + (look.peak_wobble - look.hold_wobble) * Math.sin(Math.PI * e ** 0.6);
  return { radius, glow: glowLevel(type, e), wobble, hold: holding ? 1 : 0 };
}

export function smoothTowards(current: number, target: number, dt: number, rate: number): number {
  return current + (target - current) * (1 - Math.exp(-rate * dt));
}

/** A longer gap (a hidden page, a stall) counts as 0.1 s, so nothing jumps. */
export function frameSeconds(now: number, last: number): number {
  return Math.min((now - last) / 1000, 0.1);
}

export function smoothingRates(look: Orb3DLook): Orb3DFrameValues {
  return { radius: 30, glow: 8, wobble: 4, hold: 1 / Math.max(look.hold_transition_seconds, 0.01) };
}

export function smoothFrame(current: Orb3DFrameValues, target: Orb3DFrameValues, dt: number, look: Orb3DLook): Orb3DFrameValues {
  const rates = smoothingRates(look);
  return {
    radius: smoothTowards(current.radius, target.radius, dt, rates.radius),
    glow: smoothTowards(current.glow, target.glow, dt, rates.glow),
    wobble: smoothTowards(current.wobble, target.wobble, dt, rates.wobble),
    hold: smoothTowards(current.hold, target.hold, dt, rates.hold),
  };
}

export function pixelRatio(devicePixelRatio: number | undefined): number {
  return Math.min(devicePixelRatio || 1, 1.5);
}

/**
 * The most pixels the canvas draws. Most of a large canvas is the halo's soft
 * glow, which loses little when drawn at a lower resolution and scaled up, and
 * a software renderer's frame time grows with every pixel drawn (and copied
 * into the page): a full screen's canvas is 3264 × 1836.
 */
export const MAX_CANVAS_PIXELS = 500_000;

/** Canvas pixels per CSS pixel for a canvas of this size: the pixel ratio, lowered to stay within the budget. */
export function drawingRatio(devicePixelRatio: number | undefined, clientWidth: number, clientHeight: number): number {
  const ratio = pixelRatio(devicePixelRatio);
  const area = clientWidth * clientHeight;
  return area * ratio * ratio > MAX_CANVAS_PIXELS ? Math.sqrt(MAX_CANVAS_PIXELS / area) : ratio;
}

export function canvasSize(clientWidth: number, clientHeight: number, ratio: number): { width: number; height: number } {
  return { width: Math.max(1, Math.round(clientWidth * ratio)), height: Math.max(1, Math.round(clientHeight * ratio)) };
}

/** How far the canvas reaches past the orb's box, each way, as a share of the box. */
export const CANVAS_OVERHANG = 0.35;

/** Below this alpha the halo is drawn as nothing on an 8-bit canvas. */
export const HALO_FAINTEST = 0.5 / 255;

// The camera of orb3d-shaders: tan of half the vertical field of view, and the eye's distance.
const FOCAL = 0.445;
const EYE = 4.2;

/** The halo's alpha as orb3d-shaders draws it, `uv` from the canvas's centre (in canvas heights), for a sphere of this radius. */
export function haloAlpha(uv: number, radius: number, glow: number, look: Orb3DLook): number {
  const slope = 2 * FOCAL * uv;
  const closest = (EYE * slope) / Math.sqrt(1 + slope * slope);
  const gap = Math.max(closest - radius, 0) / radius;
  const spread = Math.max(look.glow_spread, 0.05);
  return (0.3 * Math.exp((-10 * gap) / spread) + 0.11 * Math.exp((-3.2 * gap) / spread)) * (0.3 + 0.7 * glow) * look.glow_intensity;
}

/**
 * How far from the canvas's centre, in canvas heights, the halo of a frame
 * shows (HALO_FAINTEST or more); the sphere and its lumps lie well inside.
 * Infinite where no ray misses it by enough for it to fade out.
 */
export function haloReach(frame: Pick<Orb3DFrameValues, "radius" | "glow">, look: Orb3DLook): number {
  const radius = frame.radius * Math.max(look.scale, 0.01);
  const alpha = (uv: number) => haloAlpha(uv, radius, frame.glow, look);
  const outside = 4;
  if (alpha(outside) >= HALO_FAINTEST) return Infinity;
  return whereFadesOut(alpha, HALO_FAINTEST, outside, 1e-4);
}

/** The orb's canvas: its drawing size and pixel ratio, and the share of the box and its overhang's width it spans, centred. */
export interface CanvasFraming {
  width: number;
  height: number;
  ratio: number;
  widthShare: number;
}

/**
 * The canvas for an orb's box of this size: as tall as the box and its
 * overhang, only as wide as the halo shows. Its resolution is the one a canvas
 * over the box and its overhang both ways gets, and it is that canvas's middle
 * less whole pixels either side, so every pixel it draws is the one that
 * canvas draws: a wide box's canvas would be mostly empty pixels that a
 * software renderer shades and copies into the page all the same.
 */
export function canvasFraming(devicePixelRatio: number | undefined, boxWidth: number, boxHeight: number, look: Orb3DLook): CanvasFraming {
  const clientWidth = Math.round(boxWidth * (1 + 2 * CANVAS_OVERHANG));
  const clientHeight = Math.round(boxHeight * (1 + 2 * CANVAS_OVERHANG));
  const ratio = drawingRatio(devicePixelRatio, clientWidth, clientHeight);
  const whole = canvasSize(clientWidth, clientHeight, ratio);
  // At the orb's full size and glow the halo reaches furthest.
  const halo = haloReach({ radius: 1, glow: 1 }, look);
  const side = Number.isFinite(halo) ? Math.max(0, Math.floor((whole.width - Math.ceil(2 * halo * whole.height)) / 2)) : 0;
  const width = whole.width - 2 * side;
  return { width, height: whole.height, ratio, widthShare: width / whole.width };
}

/** The shader's inputs, in the order they are looked up. */
export const UNIFORM_NAMES = [
  "uResolution",
  "uTime",
  "uRadius",
  "uGlow",
  "uWobble",
  "uBase",
  "uTop",
  "uBottom",
  "uShadow",
  "uEdge",
  "uInk",
  "uGlowColor",
  "uLumpFreq",
  "uLumpDetail",
  "uMorphSpeed",
  "uRotationSpeed",
  "uOpacity",
  "uEdgeTranslucency",
  "uGloss",
  "uOutlinePx",
  "uEdgeBand",
  "uEdgeBandOpacity",
  "uGlowIntensity",
  "uGlowSpread",
] as const;

export type UniformName = (typeof UNIFORM_NAMES)[number];
export type UniformValue = number | readonly [number, number] | Rgb;

export function uniformValues(
  frame: Orb3DFrame,
  look: Orb3DLook,
  palettes: { breathing: ParsedPalette; holding: ParsedPalette },
  canvas: { width: number; height: number },
  ratio: number,
): Record<UniformName, UniformValue> {
  const E = Math.min(Math.max(frame.hold, 0), 1);
  const mix = (name: keyof ParsedPalette) => mixRgb(palettes.breathing[name], palettes.holding[name], E);
  const edge = mix("edge");
  return {
    uResolution: [canvas.width, canvas.height],
    uTime: frame.time,
    uRadius: frame.radius * Math.max(look.scale, 0.01),
    uGlow: frame.glow,
    uWobble: frame.wobble,
    uBase: mix("base"),
    uTop: mix("top"),
    uBottom: mix("bottom"),
    uShadow: mix("shadow"),
    uEdge: edge,
    uInk: mixRgb(edge, palettes.holding.edge, 0.5),
    uGlowColor: mix("glow"),
    uLumpFreq: 1.55 / Math.max(look.lump_size, 0.05),
    uLumpDetail: look.lump_detail,
    uMorphSpeed: look.morph_speed,
    uRotationSpeed: look.rotation_speed,
    uOpacity: look.opacity,
    uEdgeTranslucency: look.edge_translucency,
    uGloss: look.gloss,
    uOutlinePx: look.edge_width * ratio,
    uEdgeBand: look.edge_band,
    uEdgeBandOpacity: look.edge_band_opacity,
    uGlowIntensity: look.glow_intensity,
    uGlowSpread: Math.max(look.glow_spread, 0.05),
  };
}
