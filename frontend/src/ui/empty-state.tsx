import type { ComponentProps, ReactNode } from "react";
import { cn } from "./cn";

export function EmptyState({ icon, children, className, ...props }: ComponentProps<"div"> & { icon?: ReactNode }) {
  return (
    <div
      data-slot="empty-state"
      className={cn(
        "flex flex-col items-center justify-center rounded-xl border border-dashed border-border/40 px-4 py-8 text-center",
        className,
      )}
      {...props}
    >
      {icon && <div className="mb-2 flex size-9 items-center justify-center rounded-full bg-muted/30 text-muted-foreground">{icon}</div>}
      <div className="text-xs text-muted-foreground">{children}</div>
    </div>
  );
}
