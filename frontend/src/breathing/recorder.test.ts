import { describe, expect, it, vi } from "vitest";
import type { PlayerState } from "./player-state";
import { BreathSessionStatsRecorder, CompletionType, fromRecorded } from "./recorder";
import { buildSequences, type ResolvedPattern } from "./sequence";

const at = (ms: number) => new Date(Date.UTC(2026, 2, 2, 9, 0, 0, ms));

/** A recorder over a list whose wall clock the test moves by hand. */
function recorderFor(config: Parameters<typeof buildSequences>[0]) {
  let now = at(0);
  const recorder = new BreathSessionStatsRecorder(buildSequences(config), () => now);
  return { recorder, setNow: (ms: number) => (now = at(ms)) };
}

const state = (seq: number, round: number, phase: number, progress: number): PlayerState => ({
  seq,
  phase,
  progress,
  round,
  phaseProgress: 0,
});

const tenSecondCountdownThen5x5: ResolvedPattern = {
  inhale: 5,
  hold_in: 0,
  exhale: 5,
  hold_out: 0,
  rounds: 8,
  countdown_seconds: 10,
};

/** Every state a whole play of that session publishes, ending each phase at 1. */
function playThrough(recorder: BreathSessionStatsRecorder, untilRound = 8, untilPhase = 1, lastProgress = 1) {
  recorder.tick(state(0, 1, 0, 0), 0);
  recorder.tick(state(0, 1, 0, 1), 0);
  for (let round = 1; round <= untilRound; round++) {
    for (let phase = 0; phase < 2; phase++) {
      const last = round === untilRound && phase === untilPhase;
      for (const progress of [0, 0.5, last ? lastProgress : 1]) recorder.tick(state(1, round, phase, progress), 0);
      if (last) return;
    }
  }
}

describe("the session recorder", () => {
  it("records a session played to its end: 17 phases at 1, planned lengths, the ending instant", () => {
    const { recorder, setNow } = recorderFor(tenSecondCountdownThen5x5);
    playThrough(recorder);
    setNow(92_000);
    recorder.completed(CompletionType.finished());

    const payload = fromRecorded(recorder.getStats());
    expect(payload.started_date).toBe("2026-03-02T09:00:00.000Z");
    expect(payload.completed_date).toBe("2026-03-02T09:01:32.000Z");
    expect(payload.completion_type).toBe("finished");
    expect(payload.sequences).toHaveLength(1);
    const phases = payload.sequences[0]!.phases;
    expect(phases).toHaveLength(17);
    expect(phases[0]).toEqual({ phase_type: "countdown", duration_ms: 10_000, completion_rate: 1 });
    expect(phases.slice(1).map((p) => p.phase_type)).toEqual(Array.from({ length: 16 }, (_, i) => (i % 2 ? "exhale" : "inhale")));
    expect(phases.every((p) => p.completion_rate === 1)).toBe(true);
    expect(phases.slice(1).every((p) => p.duration_ms === 5_000)).toBe(true);
  });

  it("records a Skip at 40 % of round 3's exhale with the rates of the last frame and the click time", () => {
    const { recorder, setNow } = recorderFor(tenSecondCountdownThen5x5);
    playThrough(recorder, 3, 1, 0.4);
    setNow(36_000);
    recorder.completed(CompletionType.skipped());
    const payload = fromRecorded(recorder.getStats());
    expect(payload.sequences[0]!.phases.map((p) => p.completion_rate)).toEqual([1, 1, 1, 1, 1, 1, 0.4, ...Array<number>(10).fill(0)]);
    expect(payload).toMatchObject({ completion_type: "skipped", completed_date: "2026-03-02T09:00:36.000Z" });
  });

  it("keeps rates within 0 and 1: a first frame stamped before the start records 0", () => {
    const { recorder } = recorderFor(tenSecondCountdownThen5x5);
    recorder.tick(state(0, 1, 0, -0.0004), 0);
    recorder.completed(CompletionType.snoozed());
    const payload = fromRecorded(recorder.getStats());
    expect(payload.completion_type).toBe("snoozed");
    expect(payload.sequences[0]!.phases.every((p) => p.completion_rate === 0)).toBe(true);
  });

  it("keeps a finished phase at 1 and lets a partly played one follow a jump back downwards", () => {
    const preset = { id: 1, label: "", description: "", pattern: { inhale: 4, hold_in: 0, exhale: 4, hold_out: 0 }, is_builtin: true };
    const { recorder } = recorderFor({
      id: 1,
      name: "",
      description: "",
      countdown_seconds: 3,
      sections: [
        { rounds: 1, preset: { countdown_seconds: 3 } },
        { rounds: 2, preset },
      ],
    });
    recorder.tick(state(0, 1, 0, 1), 0);
    recorder.tick(state(0, 1, 0, 1), 1);
    recorder.tick(state(0, 1, 1, 0.6), 1);
    // Jump back to the section's start: its first phase stays at 1, the second restarts.
    recorder.tick(state(0, 1, 0, 0.1), 1);
    recorder.tick(state(0, 1, 1, 0.2), 1);
    const { sequences } = recorder.getStats();
    expect(sequences[0]!.phases).toEqual([{ type: "countdown", duration: 3, completionRate: 1 }]);
    expect(sequences[1]!.phases.map((p) => p.completionRate)).toEqual([1, 0.2, 0, 0]);
  });

  it("plans nothing for items of 0 rounds and ignores states that name no planned phase", () => {
    const { recorder } = recorderFor({ inhale: 4, hold_in: 0, exhale: 4, hold_out: 0, rounds: 0, countdown_seconds: 2.5 });
    recorder.tick(state(1, 1, 0, 1), 0);
    recorder.tick(state(0, 1, 0, 1), 3);
    recorder.completed(CompletionType.finished());
    expect(fromRecorded(recorder.getStats()).sequences).toEqual([
      { phases: [{ phase_type: "countdown", duration_ms: 2_500, completion_rate: 0 }] },
    ]);
  });

  it("seals once: a second end only warns and changes nothing", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { recorder, setNow } = recorderFor(tenSecondCountdownThen5x5);
    expect(recorder.isRecording()).toBe(true);
    recorder.completed(CompletionType.skipped());
    setNow(5_000);
    recorder.completed(CompletionType.finished());
    expect(recorder.isRecording()).toBe(false);
    expect(recorder.getStats()).toMatchObject({ completionType: "skipped", completedDate: at(0) });
    expect(warn).toHaveBeenCalledWith("BreathSessionStatsRecorder.complete called on non recording recorder.");
  });

  it("rounds planned milliseconds to the nearest whole number, halves up", () => {
    const { recorder } = recorderFor({ inhale: 1, hold_in: 0, exhale: 1, hold_out: 0, rounds: 1, countdown_seconds: 0.0125 });
    recorder.completed(CompletionType.finished());
    expect(fromRecorded(recorder.getStats()).sequences[0]!.phases[0]!.duration_ms).toBe(13);
  });
});
