import type { ReactNode } from "react";
import { cn } from "./cn";
import { clampPercent, ringColor, type RingColors } from "./progress-ring-color";

export interface ProgressRingProps {
  /** Per cent, 0 to 100. */
  value: number;
  size?: number;
  strokeWidth?: number;
  showPercent?: boolean;
  animationDurationMs?: number;
  colors?: RingColors;
  className?: string;
  children?: ReactNode;
}

export function ProgressRing({
  value,
  size = 80,
  strokeWidth = 8,
  showPercent = true,
  animationDurationMs = 300,
  colors,
  className,
  children,
}: ProgressRingProps) {
  const radius = (size - strokeWidth) / 2;
  const circumference = 2 * Math.PI * radius;
  // A value past either end would wrap the dash pattern round and draw a wrong arc.
  const offset = circumference - (clampPercent(value) / 100) * circumference;
  const seconds = `${(animationDurationMs / 1000).toFixed(1)}s`;
  const stroke = ringColor(colors, value);
  // At 0 a round cap would still leave a dot on the track.
  const empty = clampPercent(value) === 0;
  const circle = { cx: size / 2, cy: size / 2, r: radius, fill: "none", strokeWidth };

  return (
    <div
      data-slot="progress-ring"
      className={cn("relative inline-flex items-center justify-center", className)}
      style={{ width: size, height: size }}
    >
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} className="-rotate-90" aria-hidden="true">
        <circle data-slot="progress-ring-track" {...circle} className="stroke-muted" />
        <circle
          data-slot="progress-ring-progress"
          {...circle}
          strokeLinecap="round"
          strokeDasharray={circumference}
          strokeDashoffset={offset}
          className={stroke === undefined ? "stroke-primary" : undefined}
          style={{
            ...(stroke === undefined ? {} : { stroke }),
            opacity: empty ? 0 : 1,
            transition: `stroke-dashoffset ${seconds} ease-in-out, stroke ${seconds} ease-in-out`,
          }}
        />
      </svg>
      <div className="absolute inset-0 flex items-center justify-center">
        {children ?? (showPercent ? <span className="text-xs font-semibold">{`${Math.round(value)}%`}</span> : null)}
      </div>
    </div>
  );
}
