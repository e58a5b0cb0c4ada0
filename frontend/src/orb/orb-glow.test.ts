import { describe, expect, it } from "vitest";
import { GLOW_FAINTEST, glowAlpha, glowClipOutset, glowReach } from "./orb-glow";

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
