import type { BreathPhaseType, BreathSessionCompletionType, BreathSessionStatsCreatePayload } from "@/bridge/types";
import type { PlayerState } from "./player-state";
import { playableRounds, type BreathingSequence } from "./sequence";

export interface RecordedPhase {
  type: BreathPhaseType;
  /** Planned seconds, as the phase was built. */
  duration: number;
  /** How far the phase was played, 0 to 1. */
  completionRate: number;
}

export interface RecordedSequence {
  phases: RecordedPhase[];
}

export interface RecordedSession {
  startedDate: Date;
  completedDate: Date | null;
  /** Absent while recording. */
  completionType?: BreathSessionCompletionType;
  sequences: RecordedSequence[];
}

export const CompletionType = {
  finished: (): BreathSessionCompletionType => "finished",
  skipped: (): BreathSessionCompletionType => "skipped",
  snoozed: (): BreathSessionCompletionType => "snoozed",
};

/** Every phase the sequence will play, round by round, in play order. */
function plan(sequence: BreathingSequence): RecordedSequence {
  const phases: RecordedPhase[] = [];
  for (const item of sequence.sequence) {
    for (let round = 0; round < playableRounds(item); round++) {
      for (const phase of item.phases) {
        phases.push({
          type: item.kind === "countdown" ? "countdown" : phase.type,
          duration: phase.duration,
          completionRate: 0,
        });
      }
    }
  }
  return { phases };
}

const clampRate = (progress: number) => Math.min(1, Math.max(0, progress));

/**
 * Follows one breathing session frame by frame and seals how it ended, once.
 * The wall clock gives only the session's start and end instants.
 */
export class BreathSessionStatsRecorder {
  private readonly session: RecordedSession;

  constructor(
    private readonly sequences: readonly BreathingSequence[],
    private readonly now: () => Date = () => new Date(),
  ) {
    this.session = { startedDate: now(), completedDate: null, sequences: sequences.map(plan) };
  }

  static createFromBreathingSequence(sequences: readonly BreathingSequence[]): BreathSessionStatsRecorder {
    return new BreathSessionStatsRecorder(sequences);
  }

  tick(state: PlayerState, sequenceIndex: number): void {
    const items = this.sequences[sequenceIndex]?.sequence;
    const item = items?.[state.seq];
    if (!items || !item) return;
    let place = (state.round - 1) * item.phases.length + state.phase;
    for (const before of items.slice(0, state.seq)) place += playableRounds(before) * before.phases.length;
    const phase = this.session.sequences[sequenceIndex]?.phases[place];
    // A finished phase stays finished; one below 1 follows the latest progress,
    // downwards too when a jump plays its entry again from the start.
    if (phase && phase.completionRate < 1) phase.completionRate = clampRate(state.progress);
  }

  isRecording(): boolean {
    return this.session.completionType === undefined;
  }

  completed(type: BreathSessionCompletionType): void {
    if (!this.isRecording()) {
      console.warn("BreathSessionStatsRecorder.complete called on non recording recorder.");
      return;
    }
    this.session.completedDate = this.now();
    this.session.completionType = type;
  }

  /** The live record, not a copy. */
  getStats(): RecordedSession {
    return this.session;
  }
}

/** The create command's payload for a sealed session. */
export function fromRecorded(session: RecordedSession): BreathSessionStatsCreatePayload {
  if (session.completionType === undefined) throw new Error("a session is recorded only once it has ended");
  return {
    started_date: session.startedDate.toISOString(),
    completed_date: session.completedDate?.toISOString() ?? null,
    completion_type: session.completionType,
    sequences: session.sequences.map(({ phases }) => ({
      phases: phases.map((phase) => ({
        phase_type: phase.type,
        duration_ms: Math.round(phase.duration * 1000),
        completion_rate: phase.completionRate,
      })),
    })),
  };
}
