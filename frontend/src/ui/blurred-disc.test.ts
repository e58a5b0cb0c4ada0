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

describe("a blurred disc's cover", () => {
  // The noncentral chi-squared distribution's CDF (two degrees of freedom), from SciPy.
  it.each([
    { r: 106, rho: 108, sigma: 6, cover: 0.619924 },
    { r: 112, rho: 108, sigma: 6, cover: 0.243855 },
    { r: 100, rho: 108, sigma: 6, cover: 0.903961 },
    { r: 150, rho: 148, sigma: 30, cover: 0.433277 },
    { r: 200, rho: 148, sigma: 30, cover: 0.03433 },
    { r: 140, rho: 118, sigma: 42, cover: 0.245049 },
    { r: 260, rho: 142, sigma: 60, cover: 0.016866 },
    { r: 300, rho: 226, sigma: 60, cover: 0.088629 },
    { r: 0, rho: 50, sigma: 20, cover: 0.956063 },
    { r: 30, rho: 10, sigma: 5, cover: 0.000017 },
  ])("is $cover at $r from the centre of a disc of radius $rho blurred by $sigma", ({ r, rho, sigma, cover }) => {
    expect(Math.abs(blurredDiscCoverage(r, rho, sigma) - cover)).toBeLessThan(1e-4);
  });

  it("is nothing far outside the disc", () => expect(blurredDiscCoverage(400, 100, 10)).toBe(0));
});
