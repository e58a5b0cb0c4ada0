import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { Orb3DLook, parsePalettes } from "@/orb/orb3d-look";
import { canvasFraming, haloReach, uniformValues, UNIFORM_NAMES, type Orb3DFrame } from "@/orb/orb3d-math";
import { BOUNDS_SIDES, BOUNDS_VERTEX_SHADER, FRAGMENT_SHADER, HALO_FRAGMENT_SHADER, VERTEX_SHADER } from "@/orb/orb3d-shaders";
import { sharedBrowser } from "./harness";

// The 3D orb draws its halo over the whole canvas and then the whole picture over a polygon
// around the sphere's bounds. Every pixel must come out as the full picture drawn over the whole
// canvas would have it: a polygon that falls short cuts the lumps or the outline off.

const browser = sharedBrowser();

interface Case {
  name: string;
  width: number;
  height: number;
  frame: Orb3DFrame;
  /** CSS pixels per canvas pixel: the outline's width follows it. */
  ratio: number;
}

const cases: Case[] = [
  {
    name: "full size at the lumps' peak",
    width: 120,
    height: 90,
    frame: { time: 3.7, radius: 1, glow: 1, wobble: 0.22, hold: 0 },
    ratio: 1,
  },
  {
    name: "breathed out, on a tall canvas",
    width: 70,
    height: 130,
    frame: { time: 11, radius: 0.42, glow: 0.1, wobble: 0.02, hold: 1 },
    ratio: 1,
  },
  { name: "a wide outline", width: 110, height: 110, frame: { time: 0.4, radius: 0.8, glow: 0.5, wobble: 0.15, hold: 0.4 }, ratio: 3 },
];

/**
 * The RGBA pixels, bottom row first, of a canvas of this size drawn with the
 * frame's values: in one pass over the whole canvas, or as the renderer draws
 * it (the halo, then the orb over its bounds) over a canvas cleared to red.
 */
async function draw(
  page: Page,
  width: number,
  height: number,
  frame: Orb3DFrame,
  ratio: number,
  how: "one pass" | "two draws",
): Promise<number[]> {
  const look = Orb3DLook.default;
  const values = uniformValues(frame, look, parsePalettes(look), { width, height }, ratio);
  return page.evaluate(
    ({ width, height, values, names, shaders, fan, how }) => {
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      const gl = canvas.getContext("webgl2", { premultipliedAlpha: true, antialias: false, depth: false, stencil: false })!;
      const stage = (type: GLenum, source: string) => {
        const shader = gl.createShader(type)!;
        gl.shaderSource(shader, source);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader) ?? "compile");
        return shader;
      };
      const pass = (vertex: string, fragment: string, mode: GLenum, count: number) => {
        const program = gl.createProgram();
        gl.attachShader(program, stage(gl.VERTEX_SHADER, vertex));
        gl.attachShader(program, stage(gl.FRAGMENT_SHADER, fragment));
        gl.linkProgram(program);
        if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program) ?? "link");
        gl.useProgram(program);
        for (const name of names) {
          const location = gl.getUniformLocation(program, name);
          const value = values[name];
          if (typeof value === "number") gl.uniform1f(location, value);
          else if (value.length === 2) gl.uniform2f(location, value[0], value[1]);
          else gl.uniform3f(location, value[0], value[1], value[2]);
        }
        gl.drawArrays(mode, 0, count);
      };
      gl.viewport(0, 0, width, height);
      if (how === "one pass") pass(shaders.vertex, shaders.whole, gl.TRIANGLES, 3);
      else {
        gl.clearColor(1, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        pass(shaders.vertex, shaders.halo, gl.TRIANGLES, 3);
        pass(shaders.bounds, shaders.whole, gl.TRIANGLE_FAN, fan);
      }
      const pixels = new Uint8Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      return Array.from(pixels);
    },
    {
      width,
      height,
      values,
      names: [...UNIFORM_NAMES],
      shaders: { vertex: VERTEX_SHADER, whole: FRAGMENT_SHADER, halo: HALO_FRAGMENT_SHADER, bounds: BOUNDS_VERTEX_SHADER },
      fan: BOUNDS_SIDES + 2,
      how,
    },
  );
}

const largestDifference = (a: number[], b: number[]) => a.reduce((largest, value, i) => Math.max(largest, Math.abs(value - b[i]!)), 0);

describe("the 3D orb's two draws", () => {
  it.each(cases)("give the pixels of one pass over the whole canvas: $name", async ({ width, height, frame, ratio }) => {
    const page = await browser.context.newPage();
    const whole = await draw(page, width, height, frame, ratio, "one pass");
    const split = await draw(page, width, height, frame, ratio, "two draws");
    // Some of the canvas is the opaque sphere, so the comparison covers it.
    const opaque = whole.filter((value, i) => i % 4 === 3 && value === 255).length;
    expect(opaque).toBeGreaterThan((width * height) / 50);
    expect(largestDifference(whole, split)).toBeLessThanOrEqual(1);
    await page.close();
  });
});

describe("the 3D orb's canvas", () => {
  // A wide box's canvas is cut to the halo's width: the cut canvas must draw the middle of the
  // canvas over the whole box and its overhang, and nothing shows in what is cut off, at the
  // orb's full size and glow, where the halo reaches furthest.
  it("draws the middle of the canvas over a wide box and its overhang, and all of the halo", async () => {
    const frame: Orb3DFrame = { time: 3.7, radius: 1, glow: 1, wobble: 0.22, hold: 0 };
    const [boxWidth, boxHeight] = [170, 70];
    const wideWidth = Math.round(boxWidth * 1.7);
    const { width, height, ratio } = canvasFraming(1, boxWidth, boxHeight, Orb3DLook.default);
    expect(ratio).toBe(1);
    expect(width).toBeLessThan(wideWidth - 60);
    const page = await browser.context.newPage();
    const wide = await draw(page, wideWidth, height, frame, ratio, "two draws");
    const framed = await draw(page, width, height, frame, ratio, "two draws");
    const side = (wideWidth - width) / 2;
    const middle: number[] = [];
    let outside = 0;
    for (let row = 0; row < height; row++) {
      const at = row * wideWidth * 4;
      middle.push(...wide.slice(at + side * 4, at + (side + width) * 4));
      for (const value of [...wide.slice(at, at + side * 4), ...wide.slice(at + (side + width) * 4, at + wideWidth * 4)])
        outside = Math.max(outside, value);
    }
    expect(largestDifference(framed, middle)).toBe(0);
    expect(outside).toBe(0);
    // A square canvas would cut the halo off: it shows further out than half a height.
    const square = (wideWidth - height) / 2;
    const beyondSquare = wide.filter((value, i) => {
      const column = Math.floor(i / 4) % wideWidth;
      return i % 4 === 3 && value > 0 && (column < square || column >= square + height);
    });
    expect(beyondSquare.length).toBeGreaterThan(0);
    await page.close();
  });

  // Each frame clips the canvas to the square where its halo shows: past the halo's reach every
  // pixel must be drawn as nothing, and the reach must be the halo's, not far beyond it.
  it.each([
    { name: "at full size and glow", frame: { time: 3.7, radius: 1, glow: 1, wobble: 0.22, hold: 0 } },
    { name: "halfway, the lumps moving", frame: { time: 8.1, radius: 0.7, glow: 0.5, wobble: 0.15, hold: 0 } },
    { name: "breathed out and dim, held", frame: { time: 11, radius: 0.42, glow: 0, wobble: 0.02, hold: 1 } },
  ])("draws nothing past its halo's reach $name", async ({ frame }) => {
    const [width, height] = [240, 120];
    const reach = haloReach(frame, Orb3DLook.default) * height;
    const page = await browser.context.newPage();
    const pixels = await draw(page, width, height, frame, 1, "two draws");
    let beyond = 0;
    let nearEdge = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      const column = (i / 4) % width;
      const row = Math.floor(i / 4 / width);
      const distance = Math.hypot(column + 0.5 - width / 2, row + 0.5 - height / 2);
      const largest = Math.max(...pixels.slice(i, i + 4));
      if (distance > reach) beyond = Math.max(beyond, largest);
      else if (distance > 0.9 * reach) nearEdge = Math.max(nearEdge, largest);
    }
    expect(beyond).toBe(0);
    expect(nearEdge).toBeGreaterThan(0);
    await page.close();
  });
});
