import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useRef, useState } from "react";
import { useCloseKeys } from "@/app/close-keys";
import { onDemand, useOnDemand, usePrefetchAfterLoad } from "@/app/on-demand";
import { fromRecorded, type RecordedSession } from "@/breathing/recorder";
import { createPatternResolver } from "@/breathing/resolver";
import type { ResolvedPatternConfig } from "@/breathing/sequence";
import { forwardFailure } from "@/bridge/shell/log";
import type { BreathingPatternConfig, Settings } from "@/bridge/types";
import { useSchedulerClosed, useSchedulerTriggered } from "@/bridge/use-app-event";
import { logFailure } from "@/bridge/use-fire-and-forget";
import { findPlaylistById } from "@/data/playlists/find-by-id";
import { findPresetById } from "@/data/presets/find-by-id";
import { takeQueuedBreathingPattern, useClosePrompt, useSnoozePrompt } from "@/data/prompt/commands";
import { settingsQueryOptions } from "@/data/settings/load";
import { useCreateBreathSessionStats } from "@/data/stats/create-session";
import type { EndMode } from "./PromptContent";

// The session, the orb and their animations: fetched a moment after start, and run on the first trigger.
const promptContent = onDemand(() => import("./PromptContent"));

interface PromptState {
  /** The trigger this prompt came from; a fresh session for each. */
  trigger: number;
  active: boolean;
  failed: boolean;
  /** Kept from a load that failed after the settings came, so its error page is drawn as the window is. */
  failedFullscreen?: boolean;
  endMode: EndMode;
  settings?: Settings;
  queued?: BreathingPatternConfig | null;
  configuration?: ResolvedPatternConfig;
}

const FAREWELL_MS = 1_600;
const SNOOZE_SECONDS = 120;

/** Stores a sealed record; a refusal goes to the program's log, the prompt goes on. */
function useStoreSession(): (session: RecordedSession) => Promise<void> {
  const { mutateAsync: createSession } = useCreateBreathSessionStats();
  return useCallback(
    async function storeSession(session: RecordedSession) {
      try {
        await createSession(fromRecorded(session));
      } catch (error) {
        await forwardFailure(error).catch(logFailure("forwarding the failed session record"));
      }
    },
    [createSession],
  );
}

/** The breathing prompt: waits for its trigger, plays the pattern, records the session, ends it by a command. */
export function BreathingPromptView() {
  const queryClient = useQueryClient();
  const storeSession = useStoreSession();
  const [resolvePattern] = useState(() => createPatternResolver(findPresetById, findPlaylistById));
  const [prompt, setPrompt] = useState<PromptState>({ trigger: 0, active: false, failed: false, endMode: "none" });
  // The newest trigger: a farewell's delayed command acts only for its own prompt.
  const trigger = useRef(0);
  // Triggers and closes: a load that a newer event overtook is dropped.
  const events = useRef(0);

  useSchedulerTriggered("BreathingPrompt", () => {
    const own = ++trigger.current;
    const load = ++events.current;
    // Fetched beside the settings, so the first prompt waits for the slower of the two only.
    promptContent.load().catch(() => {});
    void (async () => {
      let fullscreen: boolean | undefined;
      try {
        // Every prompt reads the stored settings afresh.
        const [settings, queued] = await Promise.all([
          queryClient.fetchQuery({ ...settingsQueryOptions(), staleTime: 0 }),
          takeQueuedBreathingPattern(),
        ]);
        fullscreen = settings.visuals.fullscreen;
        const configuration = await resolvePattern(queued ?? settings.pattern);
        if (load !== events.current) return;
        setPrompt({ trigger: own, active: true, failed: false, endMode: "none", settings, queued, configuration });
      } catch (error) {
        console.error("the breathing prompt could not be loaded", error);
        if (load !== events.current) return;
        setPrompt((p) => ({
          trigger: own,
          active: false,
          failed: true,
          failedFullscreen: fullscreen,
          endMode: "none",
          configuration: p.configuration,
        }));
      }
    })();
  });

  useSchedulerClosed("BreathingPrompt", () => {
    events.current++;
    setPrompt((p) => ({ trigger: p.trigger, active: false, failed: false, endMode: "none", configuration: p.configuration }));
  });

  const closePrompt = useClosePrompt("BreathingPrompt");
  const snoozePrompt = useSnoozePrompt();
  const endLater = useCallback((mode: Exclude<EndMode, "none">, command: () => void) => {
    const own = trigger.current;
    setPrompt((p) => ({ ...p, endMode: mode }));
    setTimeout(() => {
      if (own === trigger.current) command();
    }, FAREWELL_MS);
  }, []);

  const earlyExit = useCallback(() => endLater("early_exit", closePrompt), [endLater, closePrompt]);
  const snooze = useCallback(() => endLater("snooze", () => snoozePrompt(SNOOZE_SECONDS)), [endLater, snoozePrompt]);

  useCloseKeys(earlyExit);

  usePrefetchAfterLoad(promptContent);
  const content = useOnDemand(promptContent, prompt.active || prompt.failed);
  if (!content) return null;
  // Keyed by the trigger, so each failed prompt counts its own seconds before it closes.
  if (prompt.failed) return <content.PromptFailed key={prompt.trigger} fullscreen={prompt.failedFullscreen ?? false} />;
  if (!prompt.active || !prompt.settings || !prompt.configuration) return null;
  return (
    <content.PromptContent
      trigger={prompt.trigger}
      endMode={prompt.endMode}
      settings={prompt.settings}
      configuration={prompt.configuration}
      onEarlyExit={earlyExit}
      onSnooze={snooze}
      onCompleted={closePrompt}
      onStatsRecorded={storeSession}
    />
  );
}
