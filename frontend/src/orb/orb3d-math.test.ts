import { describe, expect, it } from "vitest";
import { Orb3DLook, parseColor, parsePalettes, PALETTE_FALLBACK, type Orb3DLook as Look, type Rgb } from "./orb3d-look";
import {
  canvasFraming,
  canvasSize,
  drawingRatio,
  frameSeconds,
  orb3DTargets,
  pixelRatio,
  smoothFrame,
  smoothTowards,
  UNIFORM_NAMES,
  uniformValues,
} from "./orb3d-math";

const look = Orb3DLook.default;
const hex = (text: string) => parseColor(text)!;
const close = (actual: readonly number[], expected: readonly number[]) => actual.forEach((v, i) => expect(v).toBeCloseTo(expected[i]!, 6));

describe("targets", () => {
  it("breathes the radius between 0.42 and 1, which the sphere's scale makes 0.3066 to 0.73", () => {
    close(
      [0, 0.5, 1].map((e) => orb3DTargets("inhale", e, look).radius),
      [0.42, 0.71, 1],
    );
    close(
      [0, 1].map((e) => orb3DTargets("exhale", e, look).radius),
      [1, 0.42],
    );
    expect([orb3DTargets("hold-in", 0.3, look).radius, orb3DTargets("hold-out", 0.3, look).radius]).toEqual([1, 0.42]);
    const palettes = parsePalettes(look);
    const radius = (r: number) =>
      uniformValues({ time: 0, radius: r, glow: 0, wobble: 0, hold: 0 }, look, palettes, { width: 1, height: 1 }, 1).uRadius;
    expect(radius(0.42)).toBeCloseTo(0.3066, 10);
    expect(radius(1)).toBeCloseTo(0.73, 10);
  });

  it("wobbles 0.02 at a breath's ends and during holds, most (0.22) where e^0.6 is 0.5", () => {
    expect(orb3DTargets("inhale", 0, look).wobble).toBeCloseTo(0.02, 12);
    expect(orb3DTargets("exhale", 1, look).wobble).toBeCloseTo(0.02, 12);
    expect(orb3DTargets("inhale", 0.5 ** (1 / 0.6), look).wobble).toBeCloseTo(0.22, 12);
    expect(0.5 ** (1 / 0.6)).toBeCloseTo(0.315, 3);
    expect(orb3DTargets("hold-out", 0.5, look)).toMatchObject({ wobble: 0.02, hold: 1 });
    expect(orb3DTargets("inhale", 0.5, look)).toMatchObject({ glow: 0.5, hold: 0 });
  });
});

describe("smoothing", () => {
  it.each([
    { value: "hold", seconds: 0.6, share: 0.632 },
    { value: "radius", seconds: 0.1, share: 0.95 },
    { value: "glow", seconds: 0.1, share: 0.551 },
    { value: "wobble", seconds: 0.1, share: 0.33 },
  ] as const)("moves the $value $share of the way in $seconds s", ({ value, seconds, share }) => {
    const from = { radius: 0, glow: 0, wobble: 0, hold: 0 };
    const to = { radius: 1, glow: 1, wobble: 1, hold: 1 };
    let current = from;
    // In frames of 1/60 s: the result does not depend on the frame rate.
    for (let t = 0; t < Math.round(seconds * 60); t++) current = smoothFrame(current, to, 1 / 60, look);
    expect(current[value]).toBeCloseTo(share, 2);
  });

  it("counts a long gap between frames as 0.1 s", () => {
    expect(frameSeconds(16_000, 1_000)).toBe(0.1);
    expect(frameSeconds(1_016, 1_000)).toBeCloseTo(0.016, 12);
    expect(smoothTowards(0.5, 0.5, 0.1, 30)).toBe(0.5);
  });
});

describe("canvas size", () => {
  it("caps the pixel ratio at 1.5: 300 × 300 CSS pixels at a ratio of 2 are 450 × 450, with a 2.1 px outline", () => {
    const ratio = pixelRatio(2);
    expect(canvasSize(300, 300, ratio)).toEqual({ width: 450, height: 450 });
    const values = uniformValues(
      { time: 0, radius: 1, glow: 0, wobble: 0, hold: 0 },
      look,
      parsePalettes(look),
      { width: 450, height: 450 },
      ratio,
    );
    expect(values.uOutlinePx).toBeCloseTo(2.1, 12);
    expect(values.uResolution).toEqual([450, 450]);
  });

  it("draws a large canvas at a lower resolution, within 500,000 pixels, its outline as wide on screen", () => {
    expect(drawingRatio(1, 700, 700)).toBe(1);
    const ratio = drawingRatio(1, 3264, 1836);
    const size = canvasSize(3264, 1836, ratio);
    expect(size.width * size.height).toBeLessThanOrEqual(500_000 + size.width + size.height);
    expect(size.width / size.height).toBeCloseTo(3264 / 1836, 2);
    const values = uniformValues({ time: 0, radius: 1, glow: 0, wobble: 0, hold: 0 }, look, parsePalettes(look), size, ratio);
    expect(values.uOutlinePx).toBeCloseTo(1.4 * ratio, 12);
  });

  it.each([
    { box: "a square window's", dpr: 1, boxWidth: 300, boxHeight: 300, width: 510, height: 510 },
    { box: "a wide window's", dpr: 1, boxWidth: 478, boxHeight: 326, width: 615, height: 554 },
    { box: "a full screen's", dpr: 1, boxWidth: 1025, boxHeight: 576, width: 588, height: 530 },
    { box: "a tall box's", dpr: 1.5, boxWidth: 200, boxHeight: 400, width: 500, height: 1000 },
  ])("frames $box orb as the middle of the canvas over the box and its overhang", ({ dpr, boxWidth, boxHeight, width, height }) => {
    const clientWidth = Math.round(boxWidth * 1.7);
    const clientHeight = Math.round(boxHeight * 1.7);
    const ratio = drawingRatio(dpr, clientWidth, clientHeight);
    const whole = canvasSize(clientWidth, clientHeight, ratio);
    const framing = canvasFraming(dpr, boxWidth, boxHeight, look);
    expect(framing).toEqual({ width, height, ratio, widthShare: width / whole.width });
    expect(height).toBe(whole.height);
    // Whole pixels either side, so the picture's centre stays on the same pixel edge.
    expect((whole.width - width) % 2).toBe(0);
  });

  it("takes a ratio of 1 where the page reports none, and never a size of 0", () => {
    expect(pixelRatio(undefined)).toBe(1);
    expect(pixelRatio(0)).toBe(1);
    expect(canvasSize(0, 0.2, 1)).toEqual({ width: 1, height: 1 });
  });
});

describe("colours", () => {
  it.each(["#abc", "abc", "  #AABBCC  "])("reads %j as (0.667, 0.733, 0.8)", (text) => {
    close(parseColor(text)!, [0xaa / 255, 0xbb / 255, 0xcc / 255]);
    expect(parseColor(text)![0]).toBeCloseTo(0.667, 3);
  });

  it.each(["#12345", "", "#ggg", "#abcd"])("refuses %j", (text) => expect(parseColor(text)).toBeUndefined());

  it("falls back per colour: a breathing colour to its fixed fallback, a holding colour to the breathing one", () => {
    const broken: Look = { ...look, palette: { ...look.palette, top: "#12345" }, hold_palette: { ...look.hold_palette, edge: "nope" } };
    const { breathing, holding } = parsePalettes(broken);
    expect(breathing.top).toEqual(PALETTE_FALLBACK.top);
    expect(holding.edge).toEqual(hex("#4F46CE"));
    expect(holding.base).toEqual(hex("#6C45D7"));
  });

  it("cross-fades to the holding colours by the hold weight; the ink leans further to the holding edge", () => {
    const palettes = parsePalettes(look);
    const at = (hold: number) =>
      uniformValues({ time: 0, radius: 1, glow: 0, wobble: 0, hold }, look, palettes, { width: 1, height: 1 }, 1);
    const a = hex("#4F46CE");
    const b = hex("#4A319A");
    const toward = (t: number): Rgb => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
    close(at(0.5).uEdge as Rgb, toward(0.5));
    close(at(0.5).uInk as Rgb, toward(0.75));
    close(at(3).uBase as Rgb, hex("#6C45D7"));
    close(at(-1).uBase as Rgb, hex("#6055F7"));
  });

  it("sets all 24 uniforms", () => {
    const values = uniformValues(
      { time: 2, radius: 1, glow: 0, wobble: 0, hold: 0 },
      look,
      parsePalettes(look),
      { width: 1, height: 1 },
      1,
    );
    expect(Object.keys(values)).toEqual([...UNIFORM_NAMES]);
    expect(UNIFORM_NAMES).toHaveLength(24);
    expect([values.uLumpFreq, values.uGlowSpread, values.uTime]).toEqual([1.55, 1.3, 2]);
  });
});
