import type { FlatOrbVisualization } from "@/breathing/records";
import { cn } from "@/ui/cn";
import { currentPhase, isHold, type OrbProps } from "./orb-inputs";
import { discScale, easeInOutSine, glowLevel, glowShadow, orbCount, unevenBorderRadius } from "./orb-math";

/**
 * The orb drawn with styled boxes. Only inline transform, shadow and radii
 * change per frame; the root keeps the orb on its own compositing layer.
 */
export function FlatOrb({ sequence, state, visualization, className, style }: OrbProps & { visualization: FlatOrbVisualization }) {
  const phase = currentPhase(sequence, state);
  if (!phase) return null;
  const e = easeInOutSine(state.progress);
  const hold = isHold(phase);
  const borderRadius =
    visualization.orb_animation_mode === "Uneven"
      ? unevenBorderRadius(state.round, state.phase, phase.type, e, visualization.orb_unevenness)
      : undefined;
  const round = borderRadius === undefined && "rounded-full";
  return (
    <div
      className={cn("breathing-orb flex size-full flex-col items-center justify-center select-none", className)}
      style={{ willChange: "transform, box-shadow", ...style }}
    >
      <div className={cn("relative size-[13.5rem] border-2 border-border @2xl:size-96", round)} style={{ borderRadius }}>
        <div
          data-testid="orb-disc"
          className={cn(
            "absolute inset-0 border-2 border-orb/30 transition-[background] duration-300 ease-in",
            hold ? "bg-primary-500/75" : "bg-primary-500/90",
            round,
          )}
          style={{ transform: `scale(${discScale(phase.type, e)})`, boxShadow: glowShadow(glowLevel(phase.type, e)), borderRadius }}
        />
        <div
          data-testid="orb-count"
          className={cn(
            "breathing-orb-count absolute top-1/4 left-1/4 flex size-1/2 items-center justify-center bg-muted/10 transition-all duration-300 @lg:text-2xl",
            hold ? "text-purple-200/50" : "text-purple-900/75",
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
