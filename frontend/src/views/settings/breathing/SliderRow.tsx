import type { ReactNode } from "react";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { Slider } from "@/ui/slider";
import { Switch } from "@/ui/switch";

export function SliderRow({
  label,
  value,
  min,
  max,
  step = 1,
  format,
  onChange,
  valueWidth = "w-10",
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  format: (value: number) => string;
  onChange: (value: number) => void;
  /** Width of the value text; some rows give it more room. */
  valueWidth?: string;
}) {
  return (
    <div className="flex items-center gap-4">
      <span className="w-20 shrink-0 text-(length:--text-xs) text-muted-foreground">{label}</span>
      <Slider
        aria-label={label}
        value={[value]}
        min={min}
        max={max}
        step={step}
        onValueChange={([next]) => {
          if (next !== undefined) onChange(next);
        }}
      />
      <span className={cn("shrink-0 text-right text-(length:--text-xs) tabular-nums", valueWidth)}>{format(value)}</span>
    </div>
  );
}

/** A label on the left and a control on the right. */
export function ControlRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <span className="text-(length:--text-sm)">{label}</span>
      {children}
    </div>
  );
}

/** A labelled switch; the label names the switch too. */
export function SwitchRow({
  label,
  checked,
  onCheckedChange,
}: {
  label: string;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
}) {
  return (
    <ControlRow label={label}>
      <Switch aria-label={label} checked={checked} onCheckedChange={onCheckedChange} />
    </ControlRow>
  );
}

/** One of a few side-by-side choices; those not in effect are drawn plain, without the tint. */
export function ChoiceButton({ pressed, onClick, children }: { pressed: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <Button
      size="sm"
      variant="glass-primary"
      aria-pressed={pressed}
      className={cn(!pressed && "border-transparent bg-transparent shadow-none")}
      onClick={onClick}
    >
      {children}
    </Button>
  );
}
