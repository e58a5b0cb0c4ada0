import { AnimatePresence, motion } from "motion/react";
import { type ReactNode, useEffect } from "react";
import { DragRegion } from "@/app/drag-region";
import { VIEW_FAILED_TEXT, ViewErrorBoundary } from "@/app/view-error-boundary";
import type { RecordedSession } from "@/breathing/recorder";
import type { ResolvedPatternConfig } from "@/breathing/sequence";
import type { Settings } from "@/bridge/types";
import { useClosePrompt } from "@/data/prompt/commands";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { contentFade } from "@/ui/content-fade";
import { BreathingSession } from "./BreathingSession";
import { PromptErrorPage, PromptFarewell } from "./PromptFarewell";

export type EndMode = "none" | "early_exit" | "snooze";

function PromptPage({ fullscreen, children }: { fullscreen: boolean; children: ReactNode }) {
  return (
    <div
      data-testid="view-root"
      data-view="breathing_prompt"
      className={cn(
        "dark flex h-screen w-screen flex-col items-center justify-center bg-black/10 font-sans text-foreground",
        fullscreen ? "windows:bg-mauve-900/97" : "overflow-hidden rounded-[26px] border border-foreground/5 windows:bg-mauve-900/95",
      )}
    >
      <DragRegion data-testid="drag-region" className="fixed inset-x-0 top-0 z-50 h-7" />
      <div data-testid="prompt-content" className="@container relative size-full">
        {children}
      </div>
    </div>
  );
}

function Fade({ children }: { children: ReactNode }) {
  return (
    <motion.div className="size-full" {...contentFade}>
      {children}
    </motion.div>
  );
}

export interface PromptContentProps {
  trigger: number;
  endMode: EndMode;
  settings: Settings;
  configuration: ResolvedPatternConfig;
  onEarlyExit: () => void;
  onSnooze: () => void;
  onCompleted: () => void;
  onStatsRecorded: (session: RecordedSession) => Promise<void>;
}

/** What the prompt draws once triggered: the page fetches it on its first trigger. */
export function PromptContent(props: PromptContentProps) {
  const { endMode, settings } = props;
  const contentKey = endMode === "none" ? `session-${props.trigger}` : endMode;
  const closePrompt = useClosePrompt("BreathingPrompt");
  return (
    <PromptPage fullscreen={settings.visuals.fullscreen}>
      <ViewErrorBoundary
        view="breathing_prompt"
        resetKey={props.trigger}
        fallback={<PromptErrorPage text={VIEW_FAILED_TEXT} />}
        // A prompt that cannot be drawn is closed at once: an always-on-top window must not stay up empty.
        onFailure={closePrompt}
      >
        <AnimatePresence mode="wait">
          <Fade key={contentKey}>
            {endMode === "none" ? (
              <BreathingSession
                configuration={props.configuration}
                visuals={settings.visuals}
                streakSettings={settings.streak_settings}
                onClickSkip={props.onEarlyExit}
                onClickSnooze={props.onSnooze}
                onCompleted={props.onCompleted}
                onStatsRecorded={props.onStatsRecorded}
              />
            ) : (
              <PromptFarewell mode={endMode} />
            )}
          </Fade>
        </AnimatePresence>
      </ViewErrorBoundary>
    </PromptPage>
  );
}

/** How long a failed load's error page stays before the prompt closes itself. */
export const FAILED_PROMPT_CLOSE_MS = 6_000;

/**
 * A failed load (a busy store, a deleted preset) is not left on screen in an always-on-top window: the
 * page closes the prompt after a few seconds, or at once from its button.
 */
export function PromptFailed({ fullscreen }: { fullscreen: boolean }) {
  const closePrompt = useClosePrompt("BreathingPrompt");
  useEffect(() => {
    const timer = setTimeout(closePrompt, FAILED_PROMPT_CLOSE_MS);
    return () => clearTimeout(timer);
  }, [closePrompt]);
  return (
    <PromptPage fullscreen={fullscreen}>
      <PromptErrorPage>
        <Button variant="glass" size="sm" className="px-4 text-muted-foreground" onClick={closePrompt}>
          Close
        </Button>
      </PromptErrorPage>
    </PromptPage>
  );
}
