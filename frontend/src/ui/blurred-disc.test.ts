import { describe, expect, it } from "vitest";
import { blurredDiscCoverage, blurredDiscGradient, blurredDiscReach } from "./blurred-disc";

/** The blur's kernel summed over the disc on a fine grid: the slow, plain way. */
function summed(r: number, radius: number, sigma: number): number {
  const cells = 400;
  const step = (2 * radius) / cells;
  let total = 0;
  for (let i = 0; i < cells; i++)
    for (let j = 0; j < cells; j++) {
      const x = -radius + (i + 0.5) * step;
      const y = -radius + (j + 0.5) * step;
      if (x * x + y * y > radius * radius) continue;
      total += Math.exp(-((x - r) ** 2 + y * y) / (2 * sigma * sigma));
    }
  return (total * step * step) / (2 * Math.PI * sigma * sigma);
}

describe("a blurred disc", () => {
  it.each([
    { radius: 200, sigma: 130, r: 0 },
    { radius: 200, sigma: 130, r: 200 },
    { radius: 200, sigma: 130, r: 450 },
    { radius: 100, sigma: 130, r: 60 },
    { radius: 100, sigma: 130, r: 300 },
    { radius: 100, sigma: 20, r: 95 },
  ])("covers as the kernel summed over it says: radius $radius, sigma $sigma, at $r", ({ radius, sigma, r }) => {
    // Within a quarter of a step of 255.
    expect(Math.abs(blurredDiscCoverage(r, radius, sigma) - summed(r, radius, sigma))).toBeLessThan(0.001);
  });

  it("is 1 - exp(-R²/2σ²) at its centre, and all but gone at its reach", () => {
    for (const [radius, sigma] of [
      [200, 130],
      [100, 130],
      [50, 10],
    ] as const) {
      expect(blurredDiscCoverage(0, radius, sigma)).toBeCloseTo(1 - Math.exp(-(radius ** 2) / (2 * sigma ** 2)), 5);
      expect(blurredDiscCoverage(blurredDiscReach(radius, sigma), radius, sigma)).toBeLessThan(0.001);
    }
  });

  it("is drawn by a gradient from its centre to its reach in the given colour", () => {
    const gradient = blurredDiscGradient("var(--c)", 200, 130, 4);
    expect(gradient.startsWith("radial-gradient(circle 629.0px at center, ")).toBe(true);
    expect(gradient.match(/color-mix\(in oklab, var\(--c\) [\d.]+%, transparent\) [\d.]+px/g)).toHaveLength(5);
    expect(gradient).toContain(`var(--c) ${(blurredDiscCoverage(0, 200, 130) * 100).toFixed(2)}%, transparent) 0.0px`);
  });
});
