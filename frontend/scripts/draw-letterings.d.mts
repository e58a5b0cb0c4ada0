/** Each lettering's stroke outlines, in its order, as drawn from the centre lines. */
export function outlines(): Record<"greeting" | "welcome", string[]>;
