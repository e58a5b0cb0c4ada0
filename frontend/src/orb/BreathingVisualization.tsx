import { Visualization } from "@/breathing/records";
import type { SequenceItem } from "@/breathing/sequence";
import type { VisualsSettings } from "@/bridge/types";
import { cn } from "@/ui/cn";
import { CountdownDisplay } from "./CountdownDisplay";
import { FlatOrb } from "./FlatOrb";
import { Orb3D } from "./Orb3D";
import type { OrbProps } from "./orb-inputs";

/** What both breathing views put where the orb goes, chosen for the current item and the visuals setting. */
export function BreathingVisualization({
  kind,
  visuals,
  sequence,
  state,
  frames,
  className,
  style,
}: OrbProps & { kind: SequenceItem["kind"]; visuals: VisualsSettings | undefined }) {
  if (kind === "countdown") return <CountdownDisplay sequence={sequence} state={state} className={className} />;
  const visualization: unknown = visuals?.visualization;
  if (Visualization.isFlatOrb(visualization)) {
    return (
      <FlatOrb
        sequence={sequence}
        state={state}
        frames={frames}
        visualization={visualization.FlatOrbVisualization}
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
        className={className}
        style={style}
      />
    );
  }
  return <p className={cn("text-red-500", className)}>No visualization found for current settings, please report to developer.</p>;
}
