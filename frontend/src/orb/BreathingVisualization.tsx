import { Visualization } from "@/breathing/records";
import type { SequenceItem } from "@/breathing/sequence";
import type { VisualsSettings } from "@/bridge/types";
import { cn } from "@/ui/cn";
import { CountdownDisplay } from "./CountdownDisplay";
import { FlatOrb } from "./FlatOrb";
import { Orb3D, prepareOrb3D } from "./Orb3D";
import type { OrbProps } from "./orb-inputs";
import { useFirstFrameDrawn } from "./use-first-frame-drawn";

function NoVisualization({ onDrawn, className }: Pick<OrbProps, "onDrawn" | "className">) {
  useFirstFrameDrawn(onDrawn);
  return <p className={cn("text-red-500", className)}>No visualization found for current settings, please report to developer.</p>;
}

/**
 * What both breathing views put where the orb goes, chosen for the current item and the visuals
 * setting. `onDrawn` hears when the first frame of what it chose has been drawn.
 */
export function BreathingVisualization({
  kind,
  visuals,
  sequence,
  state,
  frames,
  onDrawn,
  className,
  style,
}: OrbProps & { kind: SequenceItem["kind"]; visuals: VisualsSettings | undefined }) {
  const visualization: unknown = visuals?.visualization;
  if (kind === "countdown") {
    // Breathing follows a countdown: its 3D orb is made ready while the countdown's first
    // number shows, before the countdown counts.
    const countdownDrawn = () => {
      if (Visualization.is3DOrb(visualization)) prepareOrb3D();
      onDrawn?.();
    };
    return <CountdownDisplay sequence={sequence} state={state} onDrawn={countdownDrawn} className={className} />;
  }
  if (Visualization.isFlatOrb(visualization)) {
    return (
      <FlatOrb
        sequence={sequence}
        state={state}
        frames={frames}
        visualization={visualization.FlatOrbVisualization}
        onDrawn={onDrawn}
        className={className}
        style={style}
      />
    );
  }
  if (Visualization.is3DOrb(visualization)) {
    return (
      <Orb3D
        sequence={sequence}
        state={state}
        frames={frames}
        visualization={visualization.Orb3DVisualization}
        onDrawn={onDrawn}
        className={className}
        style={style}
      />
    );
  }
  return <NoVisualization onDrawn={onDrawn} className={className} />;
}
