import { describe, expect, it } from "vitest";
import { countdownNumber, discScale, easeInOutSine, glowLevel, glowShadow, orbCount, seededRandom, unevenBorderRadius } from "./orb-math";

const draws = (seed: number, n = 8) => {
  const next = seededRandom(seed);
  return Array.from({ length: n }, () => next());
};
const radii = (css: string) =>
  css
    .replace(" /", "")
    .split(" ")
    .map((v) => Number(v.replace("%", "")));

describe("easing, scale and glow", () => {
  it.each([
    [0, 0],
    [0.5, 0.5],
    [1, 1],
  ])("eases progress %f to %f", (p, e) => expect(easeInOutSine(p)).toBeCloseTo(e, 12));

  it("grows the disc from half to full through an inhale, back through an exhale, and holds it", () => {
    expect([0, 0.5, 1].map((e) => discScale("inhale", e))).toEqual([0.5, 0.75, 1]);
    expect([0, 0.5, 1].map((e) => discScale("exhale", e))).toEqual([1, 0.75, 0.5]);
    expect([discScale("hold-in", 0.3), discScale("hold-out", 0.3)]).toEqual([1, 0.5]);
  });

  it.each([
    { type: "hold-in", e: 0, g: 0.85 },
    { type: "hold-in", e: 0.125, g: 1 },
    { type: "hold-in", e: 0.375, g: 0.7 },
    { type: "hold-in", e: 0.5, g: 0.85 },
    { type: "inhale", e: 0.3, g: 0.3 },
    { type: "exhale", e: 0.3, g: 0.7 },
  ] as const)("glows at $g during $type at e = $e", ({ type, e, g }) => expect(glowLevel(type, e)).toBeCloseTo(g, 12));

  it("keeps the glow between 0.05 and 0.15 through a hold-out", () => {
    const levels = Array.from({ length: 201 }, (_, i) => glowLevel("hold-out", i / 400));
    expect(Math.min(...levels)).toBeCloseTo(0.05, 12);
    expect(Math.max(...levels)).toBeCloseTo(0.15, 12);
  });

  it.each([
    {
      g: 0,
      layers: [
        [12, 2, 0.15],
        [36, 6, 0.06],
        [60, 12, 0.02],
      ],
    },
    {
      g: 1,
      layers: [
        [36, 12, 0.33],
        [84, 24, 0.15],
        [120, 36, 0.06],
      ],
    },
  ])("draws three shadows at glow $g, the tightest first", ({ g, layers }) => {
    const numbers = [...glowShadow(g).matchAll(/0 0 ([\d.]+)px ([\d.]+)px rgba\(140, 120, 250, ([\d.]+)\)/g)].map((m) =>
      m.slice(1).map(Number),
    );
    expect(numbers).toHaveLength(3);
    numbers.forEach((layer, i) => layer.forEach((v, j) => expect(v).toBeCloseTo(layers[i]![j]!, 12)));
  });
});

describe("counts", () => {
  it("reads a 4-second phase as 5 on its first frame, then 4, 3, 2, 1", () => {
    expect([0, 0.01, 0.25, 0.26, 0.5, 0.51, 0.75, 0.76, 1].map((p) => orbCount(4, p))).toEqual([5, 4, 4, 3, 3, 2, 2, 1, 1]);
  });

  it("reads a 10-second countdown as 10 on its first frame, then 9 down to 0", () => {
    expect([0, 0.05, 0.15, 0.95, 1].map((p) => countdownNumber(10, p))).toEqual([10, 9, 8, 0, 0]);
  });
});

describe("the uneven outline", () => {
  it("draws the same numbers from the same seed", () => {
    const expected997 = [0.632396, 0.278156, 0.804197, 0.756717, 0.491667, 0.760887, 0.185069, 0.705767];
    const expected998 = [0.63876, 0.416953, 0.384154, 0.71141, 0.940486, 0.180352, 0.252886, 0.328434];
    draws(997).forEach((v, i) => expect(v).toBeCloseTo(expected997[i]!, 6));
    draws(998).forEach((v, i) => expect(v).toBeCloseTo(expected998[i]!, 6));
    expect(draws(997)).toEqual(draws(997));
  });

  it("can return 1 itself: the divisor is 2^32 - 1", () => {
    const values = draws(12345, 10_000);
    expect(values.every((v) => v >= 0 && v <= 1)).toBe(true);
  });

  it("gives round 1, phase 0 at mid-inhale with unevenness 20 its seeded radii", () => {
    const css = unevenBorderRadius(1, 0, "inhale", 0.5, 20);
    expect(css).toMatch(/^[\d.]+% [\d.]+% [\d.]+% [\d.]+% \/ [\d.]+% [\d.]+% [\d.]+% [\d.]+%$/);
    const expected = [54.7116, 48.9511, 53.8835, 56.6813, 56.3215, 51.4124, 46.3795, 52.342];
    radii(css).forEach((v, i) => expect(v).toBeCloseTo(expected[i]!, 4));
  });

  it.each([
    { type: "hold-in", e: 0.5 },
    { type: "hold-out", e: 0.3 },
    { type: "inhale", e: 0 },
    { type: "exhale", e: 1 },
  ] as const)("is a circle during $type at e = $e", ({ type, e }) => {
    radii(unevenBorderRadius(2, 1, type, e, 60)).forEach((v) => expect(v).toBeCloseTo(50, 10));
  });

  it("with unevenness 0 makes a rounded square at mid-phase", () => {
    expect(radii(unevenBorderRadius(3, 2, "exhale", 0.5, 0))).toEqual(Array(8).fill(42));
  });

  it("keeps its shapes for a phase and changes them with the phase index or round, not the item", () => {
    const shape = unevenBorderRadius(1, 0, "inhale", 0.5, 20);
    expect(unevenBorderRadius(1, 0, "exhale", 0.5, 20)).toBe(shape);
    expect(unevenBorderRadius(1, 1, "inhale", 0.5, 20)).not.toBe(shape);
    expect(unevenBorderRadius(2, 0, "inhale", 0.5, 20)).not.toBe(shape);
  });
});
