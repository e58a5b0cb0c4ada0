import { DragRegion } from "@/app/drag-region";
import { usePlatformContext, usesWindowsChrome } from "@/app/platform-context";
import { ViewErrorBoundary, ViewFailed } from "@/app/view-error-boundary";
import { cn } from "@/ui/cn";
import { useResolvedTheme } from "@/ui/theme";
import { WindowsCaptionButtons } from "./frame/WindowsCaptionButtons";
import { OnboardingGate } from "./OnboardingGate";

/** The settings window's page: it draws the window's rounded shape itself, the window has no frame. */
export function SettingsView() {
  const dark = useResolvedTheme() === "dark";
  const { platform } = usePlatformContext();
  const windowsChrome = usesWindowsChrome(platform);
  return (
    <div
      id="page-root"
      data-testid="view-root"
      data-view="settings"
      className={cn(
        dark && "dark",
        "relative h-screen w-screen overflow-hidden rounded-[26px] font-sans text-foreground",
        windowsChrome && "bg-mauve-800/95",
      )}
    >
      <DragRegion data-testid="drag-region" className="fixed inset-x-0 top-0 z-50 h-8" />
      {windowsChrome && <WindowsCaptionButtons />}
      <div className="size-full bg-background/90 dark:bg-background/80">
        <ViewErrorBoundary
          view="settings"
          fallback={
            <ViewFailed className="flex size-full items-center justify-center px-8 text-center text-(length:--text-sm) text-muted-foreground" />
          }
        >
          <OnboardingGate />
        </ViewErrorBoundary>
      </div>
    </div>
  );
}
