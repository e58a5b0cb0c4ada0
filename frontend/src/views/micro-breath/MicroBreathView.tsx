import { useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { onDemand, useLoadWhenShown, useOnDemand } from "@/app/on-demand";
import { ViewErrorBoundary, ViewFailed } from "@/app/view-error-boundary";
import { createPatternResolver } from "@/breathing/resolver";
import { buildSequences, ResolvedPatternConfig, type BreathingSequence, type ResolvedPattern } from "@/breathing/sequence";
import type { Settings } from "@/bridge/types";
import { useSchedulerClosed, useSchedulerTriggered } from "@/bridge/use-app-event";
import { findPlaylistById } from "@/data/playlists/find-by-id";
import { findPresetById } from "@/data/presets/find-by-id";
import { useClosePrompt } from "@/data/prompt/commands";
import { settingsQueryOptions } from "@/data/settings/load";

// The orb and its animation: fetched when the window first shows, not at start.
const session = onDemand(() => import("./MicroBreathSession"));

interface Shown {
  trigger: number;
  settings: Settings;
  sequences: BreathingSequence[];
}

const defaultPattern = (rounds: number): ResolvedPattern => ({
  countdown_seconds: 0,
  inhale: 4,
  hold_in: 0,
  exhale: 4,
  hold_out: 0,
  rounds,
});

/** The small always-on-top orb: a short breath with nothing but the orb. */
export function MicroBreathView() {
  const queryClient = useQueryClient();
  const [resolvePattern] = useState(() => createPatternResolver(findPresetById, findPlaylistById));
  const [shown, setShown] = useState<Shown | undefined>(undefined);
  // Counts triggers and closes, so a load that a newer event overtook is dropped.
  const events = useRef(0);
  const closePrompt = useClosePrompt("MicroBreath");

  useSchedulerTriggered("MicroBreath", () => {
    const trigger = ++events.current;
    void (async () => {
      let settings: Settings;
      try {
        // Every micro breath reads the stored settings afresh.
        settings = await queryClient.fetchQuery({ ...settingsQueryOptions(), staleTime: 0 });
      } catch (error) {
        // Without this the native side would count the micro breath as open and hold every later reminder.
        console.error("load_settings failed", error);
        closePrompt();
        return;
      }
      const rounds = settings.micro_reminders.rounds ?? 4;
      let pattern = defaultPattern(rounds);
      const presetId = settings.micro_reminders.preset_id;
      if (presetId) {
        try {
          const resolved = await resolvePattern({ Static: { preset_id: presetId, rounds, countdown_seconds: 0 } });
          if (!ResolvedPatternConfig.isPlaylist(resolved)) pattern = resolved;
        } catch (error) {
          console.error("micro breath preset could not be read, playing the default pattern", error);
        }
      }
      if (trigger !== events.current) return;
      setShown({ trigger, settings, sequences: buildSequences(pattern) });
    })();
  });

  useSchedulerClosed("MicroBreath", () => {
    events.current++;
    setShown(undefined);
  });

  useLoadWhenShown(session);
  const code = useOnDemand(session, shown !== undefined);
  return (
    <div
      data-testid="view-root"
      data-view="micro_breath_reminders"
      className="dark flex h-screen w-screen items-center justify-center text-foreground"
    >
      <ViewErrorBoundary
        view="micro_breath_reminders"
        resetKey={shown?.trigger}
        fallback={<ViewFailed className="px-4 text-center text-(length:--text-2xs) text-muted-foreground" />}
        // A micro breath that cannot be drawn is closed at once: an always-on-top window must not stay up empty.
        onFailure={closePrompt}
      >
        {shown && code && <code.MicroBreathSession key={shown.trigger} sequences={shown.sequences} settings={shown.settings} />}
      </ViewErrorBoundary>
    </div>
  );
}
