import { parsePalettes, type Orb3DLook, type ParsedPalette } from "./orb3d-look";
import { UNIFORM_NAMES, uniformValues, type CanvasFraming, type Orb3DFrame, type UniformValue } from "./orb3d-math";
import { BOUNDS_SIDES, BOUNDS_VERTEX_SHADER, FRAGMENT_SHADER, HALO_FRAGMENT_SHADER, VERTEX_SHADER } from "./orb3d-shaders";

// A disposed renderer lets go of its context on a zero-delay timer; a renderer
// created on the same canvas before then (a quick remount) cancels that and
// takes the context over instead of losing it.
const pendingReleases = new WeakMap<HTMLCanvasElement, ReturnType<typeof setTimeout>>();

const CONTEXT_OPTIONS: WebGLContextAttributes = {
  alpha: true,
  premultipliedAlpha: true,
  antialias: false,
  depth: false,
  stencil: false,
  powerPreference: "low-power",
};

interface Program {
  program: WebGLProgram;
  locations: (WebGLUniformLocation | null)[];
}

/** The halo over the whole canvas, then the orb over its bounds (see orb3d-shaders). */
interface Programs {
  halo: Program;
  orb: Program;
}

/** Draws the orb on one canvas with WebGL2. */
export class Orb3DRenderer {
  private program: Programs | undefined;
  private ratio = 1;
  private lookSeen: Orb3DLook | undefined;
  private palettes: { breathing: ParsedPalette; holding: ParsedPalette } | undefined;

  /**
   * Nothing where the canvas gives no usable WebGL2 context or the shaders do
   * not build there. `onUnusable` hears of a program that no longer builds
   * after the context came back.
   */
  static create(canvas: HTMLCanvasElement, onUnusable: () => void = () => {}): Orb3DRenderer | undefined {
    const pending = pendingReleases.get(canvas);
    if (pending !== undefined) {
      clearTimeout(pending);
      pendingReleases.delete(canvas);
    }
    const gl = canvas.getContext("webgl2", CONTEXT_OPTIONS);
    if (!gl || gl.isContextLost()) return undefined;
    const renderer = new Orb3DRenderer(canvas, gl, gl.getExtension("WEBGL_lose_context"), onUnusable);
    if (renderer.program) return renderer;
    renderer.dispose();
    return undefined;
  }

  private constructor(
    private readonly canvas: HTMLCanvasElement,
    private readonly gl: WebGL2RenderingContext,
    private readonly loseContext: WEBGL_lose_context | null,
    /** Replaceable: a renderer kept for the page's life serves one orb after another. */
    public onUnusable: () => void,
  ) {
    this.program = this.build();
    canvas.addEventListener("webglcontextlost", this.onLost);
    canvas.addEventListener("webglcontextrestored", this.onRestored);
  }

  /** Takes the drawing size and pixel ratio of a framing (canvasFraming); its CSS size is the caller's to set. */
  resize({ width, height, ratio }: CanvasFraming): void {
    this.ratio = ratio;
    if (this.canvas.width !== width) this.canvas.width = width;
    if (this.canvas.height !== height) this.canvas.height = height;
  }

  /**
   * Draws one frame into one pixel and waits for it, so that the driver has built everything a
   * frame draws with before the first one that is shown; the caller sizes the canvas after.
   */
  warmUp(look: Orb3DLook): void {
    this.resize({ width: 1, height: 1, ratio: 1, widthShare: 1 });
    this.render({ time: 0, radius: look.exhaled_scale, glow: 0, wobble: look.hold_wobble, hold: 0 }, look);
    this.gl.finish();
  }

  /** Lost and not (yet) given back. */
  get contextLost(): boolean {
    return this.gl.isContextLost();
  }

  render(frame: Orb3DFrame, look: Orb3DLook): void {
    const gl = this.gl;
    if (gl.isContextLost() || !this.program) return;
    if (look !== this.lookSeen || !this.palettes) {
      this.palettes = parsePalettes(look);
      this.lookSeen = look;
    }
    const values = uniformValues(frame, look, this.palettes, this.canvas, this.ratio);
    gl.viewport(0, 0, this.canvas.width, this.canvas.height);
    // Every pixel is written each frame, so nothing is cleared and nothing blends.
    const draw = (program: Program, mode: GLenum, count: number) => {
      gl.useProgram(program.program);
      UNIFORM_NAMES.forEach((name, i) => setUniform(gl, program.locations[i] ?? null, values[name]));
      gl.drawArrays(mode, 0, count);
    };
    draw(this.program.halo, gl.TRIANGLES, 3);
    draw(this.program.orb, gl.TRIANGLE_FAN, BOUNDS_SIDES + 2);
  }

  dispose(): void {
    this.canvas.removeEventListener("webglcontextlost", this.onLost);
    this.canvas.removeEventListener("webglcontextrestored", this.onRestored);
    if (this.program) for (const { program } of [this.program.halo, this.program.orb]) this.gl.deleteProgram(program);
    this.program = undefined;
    const loseContext = this.loseContext;
    if (!loseContext) return;
    const canvas = this.canvas;
    pendingReleases.set(
      canvas,
      setTimeout(() => {
        pendingReleases.delete(canvas);
        loseContext.loseContext();
      }, 0),
    );
  }

  private readonly onLost = (event: Event) => {
    // Without this the context is never given back.
    event.preventDefault();
    this.program = undefined;
    this.canvas.style.visibility = "hidden";
  };

  private readonly onRestored = () => {
    this.program = this.build();
    if (!this.program && !this.gl.isContextLost()) {
      this.onUnusable();
      return;
    }
    this.canvas.style.visibility = "";
  };

  private build(): Programs | undefined {
    const halo = this.link(VERTEX_SHADER, HALO_FRAGMENT_SHADER);
    const orb = halo && this.link(BOUNDS_VERTEX_SHADER, FRAGMENT_SHADER);
    if (halo && orb) return { halo, orb };
    if (halo) this.gl.deleteProgram(halo.program);
    return undefined;
  }

  private link(vertexSource: string, fragmentSource: string): Program | undefined {
    const gl = this.gl;
    const vertex = this.compile(gl.VERTEX_SHADER, vertexSource);
    const fragment = vertex && this.compile(gl.FRAGMENT_SHADER, fragmentSource);
    if (!vertex || !fragment) {
      if (vertex) gl.deleteShader(vertex);
      return undefined;
    }
    const program = gl.createProgram();
    gl.attachShader(program, vertex);
    gl.attachShader(program, fragment);
    gl.linkProgram(program);
    gl.deleteShader(vertex);
    gl.deleteShader(fragment);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      if (!gl.isContextLost()) console.error("[orb3d] program link failed:", gl.getProgramInfoLog(program));
      gl.deleteProgram(program);
      return undefined;
    }
    return { program, locations: UNIFORM_NAMES.map((name) => gl.getUniformLocation(program, name)) };
  }

  private compile(type: GLenum, source: string): WebGLShader | undefined {
    const gl = this.gl;
    const shader = gl.createShader(type);
    if (!shader) return undefined;
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (gl.getShaderParameter(shader, gl.COMPILE_STATUS)) return shader;
    if (!gl.isContextLost()) console.error("[orb3d] shader compile failed:", gl.getShaderInfoLog(shader));
    gl.deleteShader(shader);
    return undefined;
  }
}

function setUniform(gl: WebGL2RenderingContext, location: WebGLUniformLocation | null, value: UniformValue): void {
  if (typeof value === "number") gl.uniform1f(location, value);
  else if (value.length === 2) gl.uniform2f(location, value[0], value[1]);
  else gl.uniform3f(location, value[0], value[1], value[2]);
}
