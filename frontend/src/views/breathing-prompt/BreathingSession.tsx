import { useQuery } from "@tanstack/react-query";
import { AnimatePresence, motion } from "motion/react";
import { useEffect, useId, useRef, useState } from "react";
import { StreakSettings as StreakSettingsDefaults, Visuals } from "@/breathing/records";
import { BreathSessionStatsRecorder, CompletionType, type RecordedSession } from "@/breathing/recorder";
import { buildSequences, instructionLine, ResolvedPatternConfig } from "@/breathing/sequence";
import { useBreathingPlayer } from "@/breathing/use-breathing-player";
import type { BreathSessionCompletionType, StreakSettings, VisualsSettings } from "@/bridge/types";
import { useStatisticsContext } from "@/data/statistics-context";
import { streakDayProgressBeforeSessionQueryOptions, todaysProgressAfterSessionQueryOptions } from "@/data/stats/todays-progress";
import { BreathingVisualization } from "@/orb/BreathingVisualization";
import { shownOfState } from "@/orb/orb-inputs";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { PlaylistSideList } from "./PlaylistSideList";
import { SessionEndScreen } from "./SessionEndScreen";

/** The longest the end screen waits for the session's record to be stored. */
const RECORD_WAIT_MS = 5_000;

export interface BreathingSessionProps {
  configuration: ResolvedPatternConfig;
  visuals?: VisualsSettings;
  streakSettings?: StreakSettings;
  onClickSkip: () => void;
  onClickSnooze: () => void;
  /** Called by the end screen when its time is up. */
  onCompleted: () => void;
  /** Has the sealed record stored; settles once it is (or its failure is handled). */
  onStatsRecorded: (session: RecordedSession) => Promise<void>;
}

/** Plays one configuration, records how it ended (once), and hands a natural end to the end screen. */
export function BreathingSession({
  configuration,
  visuals = Visuals.default(),
  streakSettings = StreakSettingsDefaults.default(),
  onClickSkip,
  onClickSnooze,
  onCompleted,
  onStatsRecorded,
}: BreathingSessionProps) {
  // A session plays one configuration: a new one is a new session (the prompt keys it by its trigger).
  const [sequences] = useState(() => buildSequences(configuration));
  const [recorder] = useState(() => new BreathSessionStatsRecorder(sequences));
  const { loadTodaysStreakCompletionProgress } = useStatisticsContext();
  const before = useQuery(streakDayProgressBeforeSessionQueryOptions(useId(), loadTodaysStreakCompletionProgress));
  // Today's progress is read again once the record is stored (its create marks it stale).
  const [stored, setStored] = useState(false);
  const after = useQuery({
    ...todaysProgressAfterSessionQueryOptions(streakSettings, loadTodaysStreakCompletionProgress),
    enabled: stored,
  });
  const afterRead = after.isFetchedAfterMount;
  const afterError = after.error;
  useEffect(() => {
    if (afterError) console.error("loading today's streak progress failed", afterError);
  }, [afterError]);
  // The natural end shows the end screen once the progress after it has been read (or failed to be).
  const [ended, setEnded] = useState(false);
  const finished = ended && afterRead;
  const recorded = useRef(false);

  // Seals the record before the first wait, so the type and end time of a Skip
  // or Snooze are those of the click and a second end is refused at once.
  async function recordSession(type: BreathSessionCompletionType): Promise<void> {
    if (recorded.current) {
      console.warn("Trying to record stats multiple times");
      return;
    }
    recorder.completed(type);
    recorded.current = true;
    const storing = onStatsRecorded(recorder.getStats()).catch((error: unknown) => console.error("recording the session failed", error));
    // A busy store keeps the record and stores it later; the end screen does not wait for that.
    await Promise.race([storing, new Promise<void>((resolve) => setTimeout(resolve, RECORD_WAIT_MS))]);
    setStored(true);
  }

  const player = useBreathingPlayer(sequences, {
    onState: (state, index) => recorder.tick(state, index),
    // The side list's progress bars move on every frame; otherwise the orb moves itself.
    shown: ResolvedPatternConfig.isPlaylist(configuration) ? undefined : (state, index) => shownOfState(sequences[index], state, index),
    onFinish: () => {
      void recordSession(CompletionType.finished()).then(() => setEnded(true));
    },
    // A countdown or a breath starts once its block is on screen (its first frame can take
    // seconds on a busy machine); the end screen keeps no phase waiting.
    view: (state, index) => (finished ? undefined : sequences[index]?.sequence[state.seq]?.kind),
  });

  const fullscreen = visuals.fullscreen;
  const sequence = sequences[player.sequenceIndex];
  const item = sequence?.sequence[player.state.seq];
  const phase = item?.phases[player.state.phase];
  const blockKey = finished ? "finished" : (item?.kind ?? "nothing");

  return (
    <div className="relative size-full">
      <AnimatePresence mode="wait">
        <motion.div
          key={blockKey}
          className="absolute inset-0"
          initial={{ opacity: 0, scale: 0.9 }}
          animate={{ opacity: 1, scale: 1 }}
          exit={{ opacity: 0, scale: 0.5 }}
          transition={{ duration: 0.5 }}
        >
          {finished ? (
            <SessionEndScreen
              streakSettings={streakSettings}
              progressBefore={before.data}
              progressAfter={afterRead ? after.data : undefined}
              onCompleted={onCompleted}
            />
          ) : (
            sequence &&
            item &&
            phase && (
              <>
                {/* In the compact layout the orb's box ends above the instruction, so that neither orb at its largest covers it. */}
                <div data-testid="orb-area" className="absolute inset-0 bottom-[calc(20%+3.5rem)] @lg:bottom-0">
                  <BreathingVisualization
                    kind={item.kind}
                    visuals={visuals}
                    sequence={sequence}
                    state={player.state}
                    frames={player.frames}
                    onDrawn={() => player.drawn(item.kind)}
                  />
                </div>
                <div className="absolute inset-x-0 bottom-[20%] flex flex-col items-center gap-1 text-center select-none">
                  <p
                    data-testid="instruction"
                    className="text-(length:--text-base) tracking-[0.2em] text-foreground/60 uppercase @lg:text-(length:--text-2xl)"
                  >
                    {instructionLine(phase, player.state.progress)}
                  </p>
                  <p
                    data-testid="round-counter"
                    className="text-(length:--text-xs) tracking-[0.15em] text-foreground/50 @lg:text-(length:--text-xl)"
                  >
                    {`${player.state.round} / ${item.rounds}`}
                  </p>
                </div>
              </>
            )
          )}
        </motion.div>
      </AnimatePresence>

      {ResolvedPatternConfig.isPlaylist(configuration) && (
        <PlaylistSideList playlist={configuration} state={player.state} sequenceIndex={player.sequenceIndex} onSelect={player.setIndex} />
      )}

      <div
        className={cn(
          "absolute inset-x-6 bottom-6 z-30 flex items-center @xl:inset-x-12 @xl:bottom-12 @2xl:inset-x-24 @2xl:bottom-24",
          fullscreen ? "justify-center gap-4" : "justify-between",
        )}
      >
        <Button
          variant="glass-primary"
          size={fullscreen ? "lg" : "sm"}
          onClick={() => {
            void recordSession(CompletionType.snoozed());
            onClickSnooze();
          }}
        >
          Snooze 2 min
        </Button>
        <Button
          variant="outline"
          size={fullscreen ? "lg" : "sm"}
          onClick={() => {
            void recordSession(CompletionType.skipped());
            onClickSkip();
          }}
        >
          Skip
        </Button>
      </div>
    </div>
  );
}
