import { useLayoutEffect, useRef } from "react";
import type { PlayerState } from "@/breathing/player-state";
import type { FlatOrbVisualization } from "@/breathing/records";
import type { BreathingSequence } from "@/breathing/sequence";
import { cn } from "@/ui/cn";
import { currentPhase, isHold, type OrbProps } from "./orb-inputs";
import { discScale, easeInOutSine, glowLevel, glowShadow, orbCount, unevenBorderRadius } from "./orb-math";

/** What changes on every frame: the disc's scale and glow, and the radii of every layer. */
function frameStyles(sequence: BreathingSequence, state: PlayerState, visualization: FlatOrbVisualization) {
  const phase = currentPhase(sequence, state);
  if (!phase) return undefined;
  const e = easeInOutSine(state.progress);
  const borderRadius =
    visualization.orb_animation_mode === "Uneven"
      ? unevenBorderRadius(state.round, state.phase, phase.type, e, visualization.orb_unevenness)
      : undefined;
  return { transform: `scale(${discScale(phase.type, e)})`, boxShadow: glowShadow(glowLevel(phase.type, e)), borderRadius };
}

/**
 * The orb drawn with styled boxes. Only inline transform, shadow and radii
 * change per frame; the root keeps the orb on its own compositing layer. Given
 * the player's frames, it writes those itself between the page's redraws.
 */
export function FlatOrb({ sequence, state, frames, visualization, className, style }: OrbProps & { visualization: FlatOrbVisualization }) {
  const frameRef = useRef<HTMLDivElement>(null);
  const discRef = useRef<HTMLDivElement>(null);
  const countRef = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    if (!frames) return;
    return frames.subscribe(({ state: now, sequence: playing }) => {
      const styles = playing && frameStyles(playing, now, visualization);
      const disc = discRef.current;
      if (!styles || !disc) return;
      disc.style.transform = styles.transform;
      disc.style.boxShadow = styles.boxShadow;
      const radius = styles.borderRadius ?? "";
      for (const layer of [frameRef.current, disc, countRef.current]) if (layer) layer.style.borderRadius = radius;
    });
  }, [frames, visualization]);

  const phase = currentPhase(sequence, state);
  const styles = frameStyles(sequence, state, visualization);
  if (!phase || !styles) return null;
  const hold = isHold(phase);
  const { borderRadius } = styles;
  const round = borderRadius === undefined && "rounded-full";
  return (
    <div
      className={cn("breathing-orb flex size-full flex-col items-center justify-center select-none", className)}
      style={{ willChange: "transform, box-shadow", ...style }}
    >
      <div ref={frameRef} className={cn("relative size-[13.5rem] border-2 border-border @2xl:size-96", round)} style={{ borderRadius }}>
        <div
          ref={discRef}
          data-testid="orb-disc"
          className={cn(
            "absolute inset-0 border-2 border-orb/30 transition-[background] duration-300 ease-in",
            hold ? "bg-primary-500/75" : "bg-primary-500/90",
            round,
          )}
          style={styles}
        />
        <div
          ref={countRef}
          data-testid="orb-count"
          className={cn(
            "breathing-orb-count absolute top-1/4 left-1/4 flex size-1/2 items-center justify-center bg-muted/10 transition-all duration-300 @lg:text-2xl",
            hold ? "text-purple-200" : "text-purple-100",
            round,
          )}
          style={{ borderRadius }}
        >
          {orbCount(phase.duration, state.progress)}
        </div>
      </div>
    </div>
  );
}
