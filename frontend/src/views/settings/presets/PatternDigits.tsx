import { Fragment } from "react";
import type { BreathCyclePattern } from "@/bridge/types";

export function patternTooltip(p: BreathCyclePattern): string {
  return `Inhale ${p.inhale}s · Hold ${p.hold_in}s · Exhale ${p.exhale}s · Hold ${p.hold_out}s`;
}

export function PatternDigits({ pattern }: { pattern: BreathCyclePattern }) {
  const values = [pattern.inhale, pattern.hold_in, pattern.exhale, pattern.hold_out];
  return (
    <span
      data-slot="pattern-digits"
      title={patternTooltip(pattern)}
      className="inline-flex items-center font-mono text-(length:--text-2xs) text-muted-foreground tabular-nums"
    >
      {values.map((value, i) => (
        <Fragment key={i}>
          {i > 0 && <span className="text-muted-foreground/50">-</span>}
          {value}
        </Fragment>
      ))}
      <span className="ml-1 text-muted-foreground">s</span>
    </span>
  );
}
