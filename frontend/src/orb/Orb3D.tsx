import { useLayoutEffect, useRef, useState } from "react";
import type { FlatOrbVisualization, Orb3DVisualization } from "@/breathing/records";
import { cn } from "@/ui/cn";
import { FlatOrb } from "./FlatOrb";
import { Orb3DLook } from "./orb3d-look";
import { CANVAS_OVERHANG, canvasFraming, frameSeconds, orb3DTargets, smoothFrame, type Orb3DFrameValues } from "./orb3d-math";
import { Orb3DRenderer } from "./orb3d-renderer";
import { currentPhase, isHold, type OrbProps } from "./orb-inputs";
import { easeInOutSine, orbCount } from "./orb-math";

let pageCanvas: HTMLCanvasElement | undefined;
let pageRenderer: Orb3DRenderer | undefined;

/**
 * The page's one orb canvas, shown by every 3D orb in turn. A canvas made anew
 * for each prompt leaves a native pixel buffer behind in the web process when it
 * is collected, and a context made anew builds its shaders anew, which the
 * software renderer's compiler does not wholly give back; so the page keeps one
 * canvas and its renderer for its whole life.
 */
function showOrbCanvas(root: HTMLElement): HTMLCanvasElement {
  const canvas = pageCanvas ?? makeOrbCanvas();
  root.prepend(canvas);
  return canvas;
}

/** The page's renderer; a lost context (not given back since) counts as none, as at first creation. */
function rendererFor(canvas: HTMLCanvasElement, onUnusable: () => void): Orb3DRenderer | undefined {
  if (pageRenderer?.contextLost) {
    pageRenderer.dispose();
    pageRenderer = undefined;
  }
  pageRenderer ??= Orb3DRenderer.create(canvas, onUnusable);
  if (pageRenderer) pageRenderer.onUnusable = onUnusable;
  return pageRenderer;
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

/** Fits the canvas to the orb's box (canvasFraming), centred on it. */
function fitOrbCanvas(canvas: HTMLCanvasElement, root: HTMLElement, renderer: Orb3DRenderer): void {
  const framing = canvasFraming(window.devicePixelRatio, root.clientWidth, root.clientHeight);
  renderer.resize(framing);
  const width = (100 + 200 * CANVAS_OVERHANG) * framing.widthShare;
  Object.assign(canvas.style, { left: `${50 - width / 2}%`, width: `${width}%` });
}

/** The look the flat orb takes where the 3D orb cannot be drawn. */
export const orb3DFallback: Readonly<FlatOrbVisualization> = { orb_animation_mode: "Uneven", orb_unevenness: 20 };

/**
 * The 3D orb: a WebGL2 canvas that reaches beyond its box for the halo, and the
 * count in front of it. Its own frame loop eases towards the targets each
 * redraw leaves. Where WebGL2 cannot be had, or its shaders do not build, it
 * becomes the flat orb for good.
 */
export function Orb3D({ sequence, state, frames, className, style }: OrbProps & { visualization: Orb3DVisualization }) {
  const rootRef = useRef<HTMLDivElement>(null);
  const targets = useRef<Orb3DFrameValues | undefined>(undefined);
  const [fallBack, setFallBack] = useState(false);
  const phase = currentPhase(sequence, state);
  const look = Orb3DLook.default;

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
    if (!root) return;
    const canvas = showOrbCanvas(root);
    const renderer = rendererFor(canvas, () => setFallBack(true));
    if (!renderer) {
      // The decision needs the canvas, so it can only be taken once the canvas is there.
      canvas.remove();
      setFallBack(true);
      return;
    }
    // A kept renderer last drew into another box (a window, a full screen).
    fitOrbCanvas(canvas, root, renderer);
    const observer = new ResizeObserver(() => fitOrbCanvas(canvas, root, renderer));
    observer.observe(root);

    const start = performance.now();
    let last = start;
    let smoothed: Orb3DFrameValues | undefined;
    let frame = 0;
    const step = (now: number) => {
      const dt = frameSeconds(now, last);
      last = now;
      const target = targets.current;
      if (target) {
        // Starts at the targets, so the orb does not grow in from nothing.
        smoothed = smoothed ? smoothFrame(smoothed, target, dt, look) : { ...target };
        renderer.render({ time: (now - start) / 1000, ...smoothed }, look);
      }
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
      // The renderer stays with the canvas for the next orb.
      canvas.remove();
    };
  }, [look]);

  if (fallBack) {
    return <FlatOrb sequence={sequence} state={state} frames={frames} visualization={orb3DFallback} className={className} style={style} />;
  }
  const hold = phase !== undefined && isHold(phase);
  return (
    <div
      ref={rootRef}
      className={cn("breathing-orb relative flex size-full items-center justify-center select-none", className)}
      style={style}
    >
      {/* The page's one canvas goes first in here (showOrbCanvas). */}
      <div
        data-testid="orb-count"
        className={cn("breathing-orb-count relative transition-colors duration-500 @lg:text-2xl", hold ? "text-orb-hold/60" : "text-orb")}
      >
        {phase && orbCount(phase.duration, state.progress)}
      </div>
    </div>
  );
}
