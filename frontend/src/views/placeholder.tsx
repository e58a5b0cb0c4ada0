import { useState, type ReactNode } from "react";
import { DragRegion } from "@/app/drag-region";
import { usePlatformContext } from "@/app/platform-context";
import { cn } from "@/ui/cn";

/** Stands in for a view until it is built: names the view and shows what it last heard. */
export function ViewPlaceholder({
  name,
  dark,
  lastEvent,
  opaqueBackground,
  children,
}: {
  name: string;
  dark: boolean;
  lastEvent: string | undefined;
  /** Where the desktop cannot blur what lies behind a window, the view paints it opaque. */
  opaqueBackground: string;
  children?: ReactNode;
}) {
  const { appVersion } = usePlatformContext();
  return (
    <div
      className={cn(
        dark && "dark",
        "flex h-screen w-screen flex-col items-center justify-center gap-2 rounded-4xl bg-background/80 text-foreground",
        opaqueBackground,
      )}
      data-testid="view-root"
    >
      <DragRegion data-testid="drag-region" className="fixed inset-x-0 top-0 h-7" />
      {children}
      <h1 data-testid="view-name" className="font-display text-2xl font-bold">
        {name}
      </h1>
      <p data-testid="app-version" className="font-mono text-xs text-muted-foreground">
        {appVersion}
      </p>
      <p data-testid="last-event" className="text-xs text-muted-foreground">
        {lastEvent ?? ""}
      </p>
    </div>
  );
}

export function useLastEvent() {
  return useState<string | undefined>(undefined);
}
