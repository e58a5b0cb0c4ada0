import type { FlatOrbVisualization } from "@/breathing/records";
import { cn } from "@/ui/cn";
import { currentPhase, isHold, type OrbProps } from "./orb-inputs";
import { discScale, easeInOutSine, glowLevel, glowShadow, orbCount, unevenBorderRadius } from "./orb-math";

// The glow at its two ends, each drawn once: a glow in between is the two
// cross-faded, so a frame changes only the layers' opacity and the disc's
// scale, which the compositor applies without painting anything again.
const GLOW_LOW = glowShadow(0);
const GLOW_HIGH = glowShadow(1);

/**
 * The orb drawn with styled boxes. A frame changes only the disc's scale, the
 * glow layers' opacity and, in the uneven mode, the radii; the root keeps the
 * orb on its own compositing layer.
 */
export function FlatOrb({ sequence, state, visualization, className, style }: OrbProps & { visualization: FlatOrbVisualization }) {
  const phase = currentPhase(sequence, state);
  if (!phase) return null;
  const e = easeInOutSine(state.progress);
  const hold = isHold(phase);
  const g = glowLevel(phase.type, e);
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
            "absolute inset-0 border-2 border-[#897AFF]/30 transition-[background] duration-300 ease-in",
            hold ? "bg-primary-500/75" : "bg-primary-500/90",
            round,
          )}
          style={{ transform: `scale(${discScale(phase.type, e)})`, willChange: "transform", borderRadius }}
        >
          {/* Over the disc's border box; an outer shadow is not drawn inside its own box. */}
          <div data-testid="orb-glow" className={cn("absolute -inset-[2px]", round)} style={{ boxShadow: GLOW_LOW, opacity: 1 - g, willChange: "opacity", borderRadius }} />
          <div data-testid="orb-glow" className={cn("absolute -inset-[2px]", round)} style={{ boxShadow: GLOW_HIGH, opacity: g, willChange: "opacity", borderRadius }} />
        </div>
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
