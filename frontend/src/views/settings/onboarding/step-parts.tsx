import type { ReactNode } from "react";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { focusRing } from "@/ui/focus";
import { SelectedDot } from "../SelectedDot";

export interface StepProps {
  onNext: () => void;
  onBack: () => void;
  onComplete: () => void;
  onLastStepEnter: () => void;
  isLast: boolean;
}

export function StepHeading({ title, description }: { title: string; description: string }) {
  return (
    <div className="flex flex-col items-center gap-2 text-center">
      <h1 className="font-display text-2xl leading-tight tracking-tight">{title}</h1>
      <p className="max-w-96 text-(length:--text-sm) text-muted-foreground">{description}</p>
    </div>
  );
}

export function StepNavigation({ onBack, onNext }: { onBack: () => void; onNext: () => void }) {
  return (
    <div className="flex items-center justify-between">
      <Button variant="ghost" className="text-muted-foreground" onClick={onBack}>
        Back
      </Button>
      <Button variant="glass-primary" className="px-6" onClick={onNext}>
        Next
      </Button>
    </div>
  );
}

/** Steps one to five: a column filling the content area. */
export function StepColumn({ className, children }: { className?: string; children: ReactNode }) {
  return <div className={cn("flex h-full flex-col gap-8 py-6", className)}>{children}</div>;
}

export function OnboardingOptionCard({
  title,
  description,
  selected,
  onSelect,
}: {
  title: string;
  description: string;
  selected: boolean;
  onSelect: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onSelect}
      className={cn(
        "relative flex w-full max-w-md cursor-pointer flex-col gap-1 rounded-xl border p-4 text-left",
        selected ? "border-primary bg-primary/10" : "border-border bg-muted/10 hover:bg-muted/20",
        focusRing,
      )}
    >
      <span className="text-(length:--text-sm) font-medium">{title}</span>
      <span className="text-xs leading-snug text-muted-foreground">{description}</span>
      <SelectedDot shown={selected} fromScale={0.85} transition={{ duration: 0.18, ease: "easeOut" }} className="top-3 right-3" />
    </button>
  );
}
