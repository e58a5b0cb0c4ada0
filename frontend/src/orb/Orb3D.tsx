import type { FlatOrbVisualization, Orb3DVisualization } from "@/breathing/records";
import { FlatOrb } from "./FlatOrb";
import type { OrbProps } from "./orb-inputs";

/** The look the flat orb takes where the 3D orb cannot be drawn. */
export const orb3DFallback: Readonly<FlatOrbVisualization> = { orb_animation_mode: "Uneven", orb_unevenness: 20 };

/**
 * The 3D orb. This build has no WebGL renderer, so it always takes its
 * fallback, the flat orb, fed the same sequence, state, classes and style.
 */
export function Orb3D({ sequence, state, className, style }: OrbProps & { visualization: Orb3DVisualization }) {
  return <FlatOrb sequence={sequence} state={state} visualization={orb3DFallback} className={className} style={style} />;
}
