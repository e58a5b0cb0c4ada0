import type { ComponentProps, ReactNode } from "react";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { formatPercent, ratioOrZero } from "./format";

export function StatsTile({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("flex flex-col gap-5 rounded-xl bg-muted/20 p-3", className)} {...props} />;
}

/** A pill of small buttons, the chosen one pressed. */
export function RangeSwitch<T extends string>({
  items,
  value,
  onChange,
  label,
}: {
  items: readonly { value: T; label: string }[];
  value: T;
  onChange: (value: T) => void;
  label: string;
}) {
  return (
    <div role="group" aria-label={label} className="inline-flex gap-0.5 rounded-full bg-muted/30 p-0.5">
      {items.map((item) => {
        const selected = item.value === value;
        return (
          <Button
            key={item.value}
            type="button"
            size="xs"
            variant={selected ? "outline" : "ghost"}
            aria-pressed={selected}
            className={cn("rounded-full", !selected && "text-muted-foreground")}
            onClick={() => onChange(item.value)}
          >
            {item.label}
          </Button>
        );
      })}
    </div>
  );
}

export function DetailCard({ title, children }: { title: string; children: ReactNode }) {
  return (
    <StatsTile role="group" aria-label={title}>
      <h4 className="text-(length:--text-sm) font-semibold">{title}</h4>
      {children}
    </StatsTile>
  );
}

/** Two columns, three once the statistics are at least 32rem wide. */
export function StatGrid({ children }: { children: ReactNode }) {
  return <div className="grid grid-cols-2 gap-x-4 gap-y-3 @lg/stats:grid-cols-3">{children}</div>;
}

export function StatTile({ label, value, hint }: { label: string; value: string; hint?: string }) {
  return (
    <div data-testid="stat-tile" className="flex flex-col">
      <span className="text-(length:--text-sm) font-semibold tabular-nums">{value}</span>
      <span title={hint} className={cn("text-(length:--text-xs) text-muted-foreground", hint && "cursor-help underline decoration-dotted")}>
        {label}
      </span>
    </div>
  );
}

export interface Segment {
  label: string;
  value: number;
  color: string;
}

/** One bar split by share, with a legend that lists every segment, empty ones too. */
export function SegmentedBar({ label, segments, format }: { label: string; segments: Segment[]; format: (value: number) => string }) {
  const sum = segments.reduce((total, segment) => total + segment.value, 0);
  return (
    <div className="flex flex-col gap-3">
      <div role="img" aria-label={label} className="flex h-2.5 gap-0.5 overflow-hidden rounded-full bg-muted/40">
        {segments
          .filter((segment) => segment.value > 0)
          .map((segment) => (
            <div
              key={segment.label}
              className="h-full"
              style={{ width: `${ratioOrZero(segment.value, sum) * 100}%`, backgroundColor: segment.color }}
              title={`${segment.label}: ${format(segment.value)} (${formatPercent(ratioOrZero(segment.value, sum))})`}
            />
          ))}
      </div>
      <div className="grid grid-cols-2 gap-x-4 gap-y-1 text-(length:--text-xs)">
        {segments.map((segment) => (
          <div key={segment.label} className="flex items-center gap-2">
            <span className="size-2 shrink-0 rounded-full" style={{ backgroundColor: segment.color }} />
            <span className="text-muted-foreground">{segment.label}</span>
            <span className="ml-auto tabular-nums">{format(segment.value)}</span>
          </div>
        ))}
      </div>
    </div>
  );
}
