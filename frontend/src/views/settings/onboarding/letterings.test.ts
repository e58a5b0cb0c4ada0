import { describe, expect, it } from "vitest";
import { outlines } from "../../../../scripts/draw-letterings.mjs";
import OUTLINES from "./lettering-outlines.json";
import { GREETING, WELCOME } from "./letterings";

describe("the letterings", () => {
  it("are drawn from the centre lines as they stand (run scripts/draw-letterings.mjs after changing one)", () => {
    expect(OUTLINES).toEqual(outlines());
  });

  it.each([
    { lettering: GREETING, outlines: OUTLINES.greeting },
    { lettering: WELCOME, outlines: OUTLINES.welcome },
  ])("give each stroke of $lettering.label one closed outline", ({ lettering, outlines }) => {
    expect(lettering.strokes.map((stroke) => stroke.d)).toEqual(outlines);
    for (const { d } of lettering.strokes) expect(d).toMatch(/^M.* Z$/);
  });
});
