import { useLayoutEffect, useRef } from "react";
import type { PlayerState } from "@/breathing/player-state";
import type { FlatOrbVisualization } from "@/breathing/records";
import type { BreathingSequence } from "@/breathing/sequence";
import { cn } from "@/ui/cn";
import { glowClipOutset } from "./orb-glow";
import { currentPhase, isHold, type OrbProps } from "./orb-inputs";
import { discScale, easeInOutSine, glowLevel, glowShadow, orbCount, unevenBorderRadius } from "./orb-math";
import { useFirstFrameDrawn } from "./use-first-frame-drawn";

/** What changes on every frame: the disc's scale and glow, and the radii of every layer. */
function frameStyles(sequence: BreathingSequence, state: PlayerState, visualization: FlatOrbVisualization) {
  const phase = currentPhase(sequence, state);
  if (!phase) return undefined;
  const e = easeInOutSine(state.progress);
  const borderRadius =
    visualization.orb_animation_mode === "Uneven"
      ? unevenBorderRadius(state.round, state.phase, phase.type, e, visualization.orb_unevenness)
      : undefined;
  const scale = discScale(phase.type, e);
  const glow = glowLevel(phase.type, e);
  return { transform: `scale(${scale})`, boxShadow: glowShadow(glow), borderRadius, scale, glow };
}

type FrameStyles = NonNullable<ReturnType<typeof frameStyles>>;

/** What the clip was last fitted to, and the round disc's radius (none for an uneven one). */
interface Clipped {
  radius?: number;
  styles?: FrameStyles;
}

/** Clips a round disc's shadows to the square where its glow shows (orb-glow), so that a frame repaints no more than that. */
function fitClip(clipped: Clipped, clip: HTMLElement | null, disc: HTMLElement | null, styles: FrameStyles): void {
  clipped.styles = styles;
  if (clipped.radius === undefined || !clip || !disc) return;
  const outset = glowClipOutset(clipped.radius, styles.glow, styles.scale);
  clip.style.inset = `${-outset}px`;
  disc.style.inset = `${outset}px`;
  clip.style.overflow = "hidden";
}

function unclip(clip: HTMLElement, disc: HTMLElement): void {
  for (const element of [clip, disc]) element.style.inset = "";
  clip.style.overflow = "";
}

/**
 * The orb drawn with styled boxes. Only inline transform, shadow and radii
 * change per frame; the root keeps the orb on its own compositing layer. Given
 * the player's frames, it writes those itself between the page's redraws.
 */
export function FlatOrb({
  sequence,
  state,
  frames,
  visualization,
  onDrawn,
  className,
  style,
}: OrbProps & { visualization: FlatOrbVisualization }) {
  useFirstFrameDrawn(onDrawn);
  const frameRef = useRef<HTMLDivElement>(null);
  const clipRef = useRef<HTMLDivElement>(null);
  const discRef = useRef<HTMLDivElement>(null);
  const countRef = useRef<HTMLDivElement>(null);
  // The disc's radius is kept, so that no frame asks for layout.
  const clipped = useRef<Clipped>({});
  const phase = currentPhase(sequence, state);
  const styles = frameStyles(sequence, state, visualization);
  // An uneven outline's shadows reach past a round one's: that disc is left whole.
  const round = styles !== undefined && styles.borderRadius === undefined;

  // A redraw may bring the disc a new scale or glow.
  useLayoutEffect(() => {
    if (styles) fitClip(clipped.current, clipRef.current, discRef.current, styles);
  });

  useLayoutEffect(() => {
    const clip = clipRef.current;
    const disc = discRef.current;
    const fitted = clipped.current;
    if (!round || !clip || !disc) return;
    const measure = () => {
      fitted.radius = disc.offsetWidth / 2;
      if (fitted.styles) fitClip(fitted, clip, disc, fitted.styles);
    };
    measure();
    // The disc grows with its container (a window put full screen).
    const observer = new ResizeObserver(measure);
    observer.observe(disc);
    return () => {
      observer.disconnect();
      fitted.radius = undefined;
      unclip(clip, disc);
    };
  }, [round]);

  useLayoutEffect(() => {
    if (!frames) return;
    return frames.subscribe(({ state: now, sequence: playing }) => {
      const styles = playing && frameStyles(playing, now, visualization);
      const disc = discRef.current;
      if (!styles || !disc) return;
      disc.style.transform = styles.transform;
      disc.style.boxShadow = styles.boxShadow;
      fitClip(clipped.current, clipRef.current, disc, styles);
      const radius = styles.borderRadius ?? "";
      for (const layer of [frameRef.current, disc, countRef.current]) if (layer) layer.style.borderRadius = radius;
    });
  }, [frames, visualization]);

  if (!phase || !styles) return null;
  const hold = isHold(phase);
  const { transform, boxShadow, borderRadius } = styles;
  const rounded = round && "rounded-full";
  return (
    <div
      className={cn("breathing-orb flex size-full flex-col items-center justify-center select-none", className)}
      style={{ willChange: "transform, box-shadow", ...style }}
    >
      <div ref={frameRef} className={cn("relative size-[13.5rem] border-2 border-border @2xl:size-96", rounded)} style={{ borderRadius }}>
        <div ref={clipRef} data-testid="orb-clip" className="pointer-events-none absolute inset-0">
          <div
            ref={discRef}
            data-testid="orb-disc"
            className={cn(
              "pointer-events-auto absolute inset-0 border-2 border-orb/30 transition-[background] duration-300 ease-in",
              hold ? "bg-primary-500/75" : "bg-primary-500/90",
              rounded,
            )}
            style={{ transform, boxShadow, borderRadius }}
          />
        </div>
        <div
          ref={countRef}
          data-testid="orb-count"
          className={cn(
            "breathing-orb-count absolute top-1/4 left-1/4 flex size-1/2 items-center justify-center bg-muted/10 transition-all duration-300 @lg:text-2xl",
            hold ? "text-purple-200" : "text-purple-100",
            rounded,
          )}
          style={{ borderRadius }}
        >
          {orbCount(phase.duration, state.progress)}
        </div>
      </div>
    </div>
  );
}
