import type { ReactNode } from "react";
import { closeWindow, maximizeWindow } from "@/bridge/shell/window";
import { useFireAndForget } from "@/bridge/use-fire-and-forget";
import { cn } from "@/ui/cn";

function CaptionButton({
  label,
  close = false,
  onClick,
  children,
}: {
  label: string;
  close?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={cn(
        "flex h-8 w-[46px] cursor-default items-center justify-center text-foreground transition-colors",
        close ? "hover:bg-windows-close hover:text-white" : "hover:bg-black/6 dark:hover:bg-white/8",
      )}
    >
      <svg width="10" height="10" viewBox="0 0 10 10" fill="none" stroke="currentColor" strokeWidth="1" aria-hidden="true">
        {children}
      </svg>
    </button>
  );
}

/**
 * The window has no frame of its own, so the page draws the caption buttons.
 * Minimize hides the window like Close: the program lives in the tray, not the task bar.
 */
export function WindowsCaptionButtons() {
  const close = useFireAndForget("plugin:window|close", closeWindow);
  const maximize = useFireAndForget("plugin:window|maximize", maximizeWindow);
  return (
    // In the page's top-right corner, rounded as the page's frame is (26 px): Close's red follows
    // the frame's curve and nothing of it lies outside; their bottom is at 32 px, where the section
    // column begins.
    <div data-slot="caption-buttons" className="absolute top-0 right-0 z-[60] flex overflow-hidden rounded-tr-[26px]">
      <CaptionButton label="Minimize" onClick={close}>
        <path d="M0 5.5h10" />
      </CaptionButton>
      <CaptionButton label="Maximize" onClick={maximize}>
        <rect x="0.5" y="0.5" width="9" height="9" rx="1.5" />
      </CaptionButton>
      <CaptionButton label="Close" close onClick={close}>
        <path d="M0.5 0.5l9 9M9.5 0.5l-9 9" />
      </CaptionButton>
    </div>
  );
}
