import { describe, expect, it } from "vitest";
import { Orb3DLook, parsePalettes } from "@/orb/orb3d-look";
import { uniformValues, UNIFORM_NAMES, type Orb3DFrame } from "@/orb/orb3d-math";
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

describe("the 3D orb's two draws", () => {
  it.each(cases)("give the pixels of one pass over the whole canvas: $name", async ({ width, height, frame, ratio }) => {
    const look = Orb3DLook.default;
    const values = uniformValues(frame, look, parsePalettes(look), { width, height }, ratio);
    const page = await browser.context.newPage();
    const result = await page.evaluate(
      ({ width, height, values, names, shaders, fan }) => {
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
        const draw = (vertex: string, fragment: string, mode: GLenum, count: number) => {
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
        const read = () => {
          const pixels = new Uint8Array(width * height * 4);
          gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
          return pixels;
        };
        gl.viewport(0, 0, width, height);
        draw(shaders.vertex, shaders.whole, gl.TRIANGLES, 3);
        const whole = read();
        gl.clearColor(1, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        draw(shaders.vertex, shaders.halo, gl.TRIANGLES, 3);
        draw(shaders.bounds, shaders.whole, gl.TRIANGLE_FAN, fan);
        const split = read();
        let largest = 0;
        let opaque = 0;
        for (let i = 0; i < whole.length; i++) largest = Math.max(largest, Math.abs(whole[i]! - split[i]!));
        for (let i = 3; i < whole.length; i += 4) if (whole[i] === 255) opaque++;
        return { largest, opaque };
      },
      {
        width,
        height,
        values,
        names: [...UNIFORM_NAMES],
        shaders: { vertex: VERTEX_SHADER, whole: FRAGMENT_SHADER, halo: HALO_FRAGMENT_SHADER, bounds: BOUNDS_VERTEX_SHADER },
        fan: BOUNDS_SIDES + 2,
      },
    );
    // Some of the canvas is the opaque sphere, so the comparison covers it.
    expect(result.opaque).toBeGreaterThan((width * height) / 50);
    expect(result.largest).toBeLessThanOrEqual(1);
    await page.close();
  });
});
