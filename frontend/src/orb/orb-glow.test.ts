import { describe, expect, it } from "vitest";
import { blurredDiscCoverage, GLOW_FAINTEST, glowAlpha, glowClipOutset, glowReach } from "./orb-glow";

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

describe("the glow's reach", () => {
  it.each([
    { radius: 106, g: 0 },
    { radius: 106, g: 1 },
    { radius: 190, g: 0.5 },
  ])("ends where the glow stops showing: radius $radius, level $g", ({ radius, g }) => {
    const reach = glowReach(radius, g);
    expect(glowAlpha(radius + reach, radius, g)).toBeLessThan(GLOW_FAINTEST);
    expect(glowAlpha(radius + reach - 2, radius, g)).toBeGreaterThanOrEqual(GLOW_FAINTEST);
  });

  it("grows with the glow, and short of where a browser stops painting the widest shadow", () => {
    const reaches = [0, 0.5, 1].map((g) => glowReach(106, g));
    expect(reaches[0]).toBeLessThan(reaches[1]!);
    expect(reaches[1]).toBeLessThan(reaches[2]!);
    // Its spread and 1.4 blur radii.
    expect(reaches[2]).toBeLessThan(36 + 1.4 * 120);
  });

  it.each([
    { g: 1, scale: 1, outset: glowReach(106, 1) },
    { g: 1, scale: 0.75, outset: Math.ceil((106 + glowReach(106, 1)) * 0.75 - 106) },
    { g: 0, scale: 0.5, outset: 0 },
  ])("clips a disc at level $g and scale $scale $outset pixels past its box", ({ g, scale, outset }) => {
    expect(glowClipOutset(106, g, scale)).toBe(outset);
  });
});
