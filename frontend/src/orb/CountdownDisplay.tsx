import { cn } from "@/ui/cn";
import { currentPhase, type OrbProps } from "./orb-inputs";
import { countdownNumber } from "./orb-math";
import { useFirstFrameDrawn } from "./use-first-frame-drawn";

/** The plain number shown instead of an orb while a countdown item plays. */
export function CountdownDisplay({ sequence, state, onDrawn, className }: Omit<OrbProps, "style">) {
  useFirstFrameDrawn(onDrawn);
  const phase = currentPhase(sequence, state);
  if (!phase) return null;
  return (
    <div className={cn("flex h-full flex-col items-center justify-center gap-8", className)}>
      <div className="flex size-44 items-center justify-center rounded-full">
        <div data-testid="countdown-number" className="flex size-1/2 items-center justify-center text-foreground/60 @lg:text-2xl">
          {countdownNumber(phase.duration, state.progress)}
        </div>
      </div>
    </div>
  );
}
