// The 3D orb's look: every value is a constant of the one preset; the user has no settings for it.

export type Rgb = readonly [number, number, number];

export interface OrbPalette {
  base: string;
  top: string;
  bottom: string;
  shadow: string;
  edge: string;
  glow: string;
}

export type PaletteColor = keyof OrbPalette;
export type ParsedPalette = Readonly<Record<PaletteColor, Rgb>>;

export interface Orb3DLook {
  palette: OrbPalette;
  hold_palette: OrbPalette;
  hold_transition_seconds: number;
  scale: number;
  exhaled_scale: number;
  hold_wobble: number;
  peak_wobble: number;
  lump_size: number;
  lump_detail: number;
  morph_speed: number;
  rotation_speed: number;
  opacity: number;
  edge_translucency: number;
  gloss: number;
  edge_width: number;
  edge_band: number;
  edge_band_opacity: number;
  glow_intensity: number;
  glow_spread: number;
}

export const Orb3DLook: { default: Readonly<Orb3DLook> } = {
  default: Object.freeze({
    palette: { base: "#6055F7", top: "#ED6510", bottom: "#4613C7", shadow: "#E7C630", edge: "#4F46CE", glow: "#6055F7" },
    hold_palette: { base: "#6C45D7", top: "#C8562A", bottom: "#4613C7", shadow: "#ECB81D", edge: "#4A319A", glow: "#6055F7" },
    hold_transition_seconds: 0.6,
    scale: 0.73,
    exhaled_scale: 0.42,
    hold_wobble: 0.02,
    peak_wobble: 0.22,
    lump_size: 1,
    lump_detail: 0.05,
    morph_speed: 1.6,
    rotation_speed: 0.1,
    opacity: 1,
    edge_translucency: 0,
    gloss: 0,
    edge_width: 1.4,
    edge_band: 0.3,
    edge_band_opacity: 0.8,
    glow_intensity: 0.8,
    glow_spread: 1.3,
  }),
};

/** What a breathing colour that does not parse falls back to. */
export const PALETTE_FALLBACK: ParsedPalette = {
  base: [0.965, 0.945, 1],
  top: [1, 0.76, 0.92],
  bottom: [0.68, 0.9, 1],
  shadow: [0.74, 0.7, 0.92],
  edge: [0.489, 0.458, 0.988],
  glow: [0.642, 0.621, 0.992],
};

const COLORS: readonly PaletteColor[] = ["base", "top", "bottom", "shadow", "edge", "glow"];

/** "#abc", "abc" or " #AABBCC " to channels in 0..1; anything else is no colour. */
export function parseColor(text: string): Rgb | undefined {
  const match = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text.trim());
  if (!match) return undefined;
  const digits = match[1]!.length === 3 ? [...match[1]!].map((d) => d + d).join("") : match[1]!;
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16) / 255) as unknown as Rgb;
}

export function parsePalette(palette: OrbPalette, fallback: ParsedPalette): ParsedPalette {
  const parsed = {} as Record<PaletteColor, Rgb>;
  for (const name of COLORS) parsed[name] = parseColor(palette[name]) ?? fallback[name];
  return parsed;
}

/** A holding colour that does not parse takes the breathing colour of the same name. */
export function parsePalettes(look: Orb3DLook): { breathing: ParsedPalette; holding: ParsedPalette } {
  const breathing = parsePalette(look.palette, PALETTE_FALLBACK);
  return { breathing, holding: parsePalette(look.hold_palette, breathing) };
}

export function mixRgb(a: Rgb, b: Rgb, t: number): Rgb {
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
}
