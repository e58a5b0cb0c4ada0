import { useEffectEvent, useLayoutEffect, useRef, useState } from "react";
import { expectBusyPage } from "@/bridge/commands/expect-busy-page";
import type { FlatOrbVisualization, Orb3DVisualization } from "@/breathing/records";
import { cn } from "@/ui/cn";
import { FlatOrb } from "./FlatOrb";
import { Orb3DLook } from "./orb3d-look";
import { CANVAS_OVERHANG, canvasFraming, frameSeconds, haloReach, orb3DTargets, smoothFrame, type Orb3DFrameValues } from "./orb3d-math";
import { Orb3DRenderer } from "./orb3d-renderer";
import { currentPhase, isHold, type OrbProps } from "./orb-inputs";
import { easeInOutSine, orbCount } from "./orb-math";

let pageCanvas: HTMLCanvasElement | undefined;
let pageRenderer: Orb3DRenderer | undefined;
/** The renderer could not be made ahead of its orb (prepareOrb3D): that orb falls back without trying again. */
let failedAhead = false;

/**
 * The page's one orb canvas, shown by every 3D orb in turn. A canvas made anew
 * for each prompt leaves a native pixel buffer behind in the web process when it
 * is collected, and a context made anew builds its shaders anew, which the
 * software renderer's compiler does not wholly give back; so the page keeps one
 * canvas and its renderer for its whole life.
 */
function showOrbCanvas(frame: HTMLElement): HTMLCanvasElement {
  const canvas = pageCanvas ?? makeOrbCanvas();
  frame.prepend(canvas);
  return canvas;
}

/** The page's renderer; a lost context (not given back since) counts as none, as at first creation. */
function rendererFor(canvas: HTMLCanvasElement, onUnusable: () => void): Orb3DRenderer | undefined {
  if (pageRenderer?.contextLost) {
    pageRenderer.dispose();
    pageRenderer = undefined;
  }
  if (!pageRenderer && failedAhead) {
    failedAhead = false;
    return undefined;
  }
  if (!pageRenderer) {
    // Making it and its first draw build the shaders, on the thread every page shares.
    expectBusyPage();
    pageRenderer = Orb3DRenderer.create(canvas, onUnusable);
  }
  if (pageRenderer) pageRenderer.onUnusable = onUnusable;
  return pageRenderer;
}

/**
 * Makes the page's renderer, where there is none yet, and has it draw once off screen: a
 * software renderer builds a shader's code only as it first draws with it, which takes seconds
 * on a busy machine and would hold up the orb's first frame. Called where an orb is due soon
 * and nothing moves yet (a countdown showing its first number, before its clock starts).
 */
export function prepareOrb3D(): void {
  if (pageRenderer && !pageRenderer.contextLost) return;
  const renderer = rendererFor(pageCanvas ?? makeOrbCanvas(), () => {});
  if (renderer) renderer.warmUp(Orb3DLook.default);
  else failedAhead = true;
}

function makeOrbCanvas(): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.dataset.testid = "orb-canvas";
  canvas.setAttribute("aria-hidden", "true");
  canvas.className = "pointer-events-none absolute";
  Object.assign(canvas.style, { top: `${-100 * CANVAS_OVERHANG}%`, height: `${100 + 200 * CANVAS_OVERHANG}%` });
  pageCanvas = canvas;
  return canvas;
}

/** Where the canvas is shown: the orb's box, the clip about the halo and, in that, a box as large as the orb's again. */
interface CanvasPlace {
  root: HTMLElement;
  clip: HTMLElement;
  frame: HTMLElement;
}

/** The canvas's height and the size of one of its pixels, in CSS pixels; what the halo's clip is worked out from. */
interface CanvasScale {
  height: number;
  pixel: number;
}

/** Fits the canvas to the orb's box (canvasFraming), centred on it. */
function fitOrbCanvas(canvas: HTMLCanvasElement, { root }: CanvasPlace, renderer: Orb3DRenderer, look: Orb3DLook): CanvasScale {
  const framing = canvasFraming(window.devicePixelRatio, root.clientWidth, root.clientHeight, look);
  renderer.resize(framing);
  const width = (100 + 200 * CANVAS_OVERHANG) * framing.widthShare;
  Object.assign(canvas.style, { left: `${50 - width / 2}%`, width: `${width}%` });
  const height = root.getBoundingClientRect().height * (1 + 2 * CANVAS_OVERHANG);
  return { height, pixel: height / framing.height };
}

/**
 * Clips the canvas to the square where the frame's halo shows. The web view
 * draws in software, and every frame repaints all of the canvas's box, though
 * much of it is empty while the orb is small or dim. The square reaches two
 * canvas pixels further, which the canvas's scaling smooths into their
 * neighbours, and to whole CSS pixels, so that the box in it, offset as much
 * the other way, stays where the orb's box is.
 */
function clipToHalo({ root, clip, frame }: CanvasPlace, scale: CanvasScale, reach: number): void {
  if (!Number.isFinite(reach)) {
    for (const element of [clip, frame]) element.style.inset = "";
    return;
  }
  const half = reach * scale.height + 2 * scale.pixel;
  const x = Math.floor(root.clientWidth / 2 - half);
  const y = Math.floor(root.clientHeight / 2 - half);
  clip.style.inset = `${y}px ${x}px`;
  frame.style.inset = `${-y}px ${-x}px`;
}

/** The look the flat orb takes where the 3D orb cannot be drawn. */
export const orb3DFallback: Readonly<FlatOrbVisualization> = { orb_animation_mode: "Uneven", orb_unevenness: 20 };

/**
 * The 3D orb: a WebGL2 canvas that reaches beyond its box for the halo, and the
 * count in front of it. Its own frame loop eases towards the targets each
 * redraw leaves. Where WebGL2 cannot be had, or its shaders do not build, it
 * becomes the flat orb for good.
 */
export function Orb3D({ sequence, state, frames, onDrawn, className, style }: OrbProps & { visualization: Orb3DVisualization }) {
  const rootRef = useRef<HTMLDivElement>(null);
  const clipRef = useRef<HTMLDivElement>(null);
  const frameRef = useRef<HTMLDivElement>(null);
  const targets = useRef<Orb3DFrameValues | undefined>(undefined);
  const [fallBack, setFallBack] = useState(false);
  const phase = currentPhase(sequence, state);
  const look = Orb3DLook.default;
  const drawn = useEffectEvent(() => onDrawn?.());

  // Every redraw leaves the latest targets for the next frame to read.
  useLayoutEffect(() => {
    if (phase) targets.current = orb3DTargets(phase.type, easeInOutSine(state.progress), look);
  });
  // And so does every frame of the player between redraws.
  useLayoutEffect(() => {
    if (!frames) return;
    return frames.subscribe(({ state: now, sequence: playing }) => {
      const current = playing && currentPhase(playing, now);
      if (current) targets.current = orb3DTargets(current.type, easeInOutSine(now.progress), look);
    });
  }, [frames, look]);

  useLayoutEffect(() => {
    const root = rootRef.current;
    const clip = clipRef.current;
    const frame = frameRef.current;
    if (!root || !clip || !frame) return;
    const place = { root, clip, frame };
    const canvas = showOrbCanvas(frame);
    const renderer = rendererFor(canvas, () => setFallBack(true));
    if (!renderer) {
      // The decision needs the canvas, so it can only be taken once the canvas is there.
      canvas.remove();
      setFallBack(true);
      return;
    }
    // A kept renderer last drew into another box (a window, a full screen).
    let scale = fitOrbCanvas(canvas, place, renderer, look);
    const observer = new ResizeObserver(() => {
      scale = fitOrbCanvas(canvas, place, renderer, look);
    });
    observer.observe(root);

    const start = performance.now();
    let last = start;
    let smoothed: Orb3DFrameValues | undefined;
    let request = 0;
    let rendered = false;
    let reported = false;
    const step = (now: number) => {
      // This frame's callbacks run once the frame before, which drew the orb first, is drawn.
      if (rendered && !reported) {
        reported = true;
        drawn();
      }
      const dt = frameSeconds(now, last);
      last = now;
      const target = targets.current;
      if (target) {
        // Starts at the targets, so the orb does not grow in from nothing.
        smoothed = smoothed ? smoothFrame(smoothed, target, dt, look) : { ...target };
        renderer.render({ time: (now - start) / 1000, ...smoothed }, look);
        clipToHalo(place, scale, haloReach(smoothed, look));
        rendered = true;
      }
      request = requestAnimationFrame(step);
    };
    request = requestAnimationFrame(step);
    return () => {
      cancelAnimationFrame(request);
      observer.disconnect();
      // The renderer stays with the canvas for the next orb.
      canvas.remove();
    };
  }, [look]);

  if (fallBack) {
    return (
      <FlatOrb
        sequence={sequence}
        state={state}
        frames={frames}
        visualization={orb3DFallback}
        onDrawn={onDrawn}
        className={className}
        style={style}
      />
    );
  }
  const hold = phase !== undefined && isHold(phase);
  return (
    <div
      ref={rootRef}
      className={cn("breathing-orb relative flex size-full items-center justify-center select-none", className)}
      style={style}
    >
      <div ref={clipRef} className="pointer-events-none absolute inset-0 overflow-hidden">
        {/* The page's one canvas goes in here (showOrbCanvas). */}
        <div ref={frameRef} className="absolute inset-0" />
      </div>
      <div
        data-testid="orb-count"
        className={cn(
          "breathing-orb-count relative transition-colors duration-500 @lg:text-2xl",
          hold ? "text-orb-count-hold" : "text-orb-count",
        )}
      >
        {phase && orbCount(phase.duration, state.progress)}
      </div>
    </div>
  );
}
