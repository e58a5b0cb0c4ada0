import { describe, expect, it } from "vitest";
import type { BreathCyclePreset } from "@/bridge/types";
import { buildSequences, instructionLine, sectionMeta, type PhaseSpec, type ResolvedPattern, type ResolvedPlaylist } from "./sequence";

const pattern = (lengths: string, rounds: number, countdown_seconds: number): ResolvedPattern => {
  const [inhale, hold_in, exhale, hold_out] = lengths.split("/").map(Number) as [number, number, number, number];
  return { inhale, hold_in, exhale, hold_out, rounds, countdown_seconds };
};

const preset = (id: number, lengths: string): BreathCyclePreset => {
  const { inhale, hold_in, exhale, hold_out } = pattern(lengths, 0, 0);
  return { id, label: `Preset ${id}`, description: `About ${id}`, pattern: { inhale, hold_in, exhale, hold_out }, is_builtin: false };
};

const playlist = (countdown_seconds: number, sections: ResolvedPlaylist["sections"]): ResolvedPlaylist => ({
  id: 7,
  name: "Evening",
  description: "",
  countdown_seconds,
  sections: countdown_seconds ? [{ rounds: 1, preset: { countdown_seconds } }, ...sections] : sections,
});

describe("a static pattern", () => {
  it("plays a countdown, then its breathing phases of non-zero length, the configured number of rounds", () => {
    expect(buildSequences(pattern("5/0/5/0", 8, 10))).toEqual([
      {
        sequence: [
          {
            kind: "countdown",
            phases: [
              {
                type: "exhale",
                duration: 10,
                instructions: ["Sit back in your chair...", "Lower your shoulders...", "Get ready to inhale in..."],
              },
            ],
            rounds: 1,
          },
          {
            kind: "breathing",
            phases: [
              { type: "inhale", duration: 5 },
              { type: "exhale", duration: 5 },
            ],
            rounds: 8,
          },
        ],
      },
    ]);
    expect(buildSequences(pattern("4/7/8/0", 2, 0))[0]!.sequence[0]!.phases.map((p) => p.type)).toEqual(["inhale", "hold-in", "exhale"]);
  });

  it.each([
    { countdown: 0, lines: undefined },
    { countdown: 0.5, lines: 1 },
    { countdown: 5, lines: 1 },
    { countdown: 6, lines: 2 },
    { countdown: 8, lines: 2 },
    { countdown: 9, lines: 3 },
  ])("a countdown of $countdown s has $lines instruction lines", ({ countdown, lines }) => {
    const [first] = buildSequences(pattern("4/0/4/0", 1, countdown))[0]!.sequence;
    if (lines === undefined) expect(first!.kind).toBe("breathing");
    else expect(first!.phases[0]!.instructions).toHaveLength(lines);
  });

  it("leaves out a breathing item of 0 rounds, keeping the countdown", () => {
    expect(buildSequences(pattern("4/0/4/0", 0, 3))[0]!.sequence.map((item) => item.kind)).toEqual(["countdown"]);
    expect(buildSequences(pattern("4/0/4/0", 0, 0))).toEqual([{ sequence: [] }]);
  });
});

describe("a playlist", () => {
  const a = preset(1, "4/0/4/0");
  const b = preset(2, "4/7/8/0");

  it("gives one sequence per entry: the countdown alone with one line, then each section without a countdown", () => {
    const sequences = buildSequences(
      playlist(12, [
        { rounds: 3, preset: a },
        { rounds: 2, preset: b },
      ]),
    );
    expect(sequences.map((s) => s.sequence.map((item) => [item.kind, item.rounds]))).toEqual([
      [["countdown", 1]],
      [["breathing", 3]],
      [["breathing", 2]],
    ]);
    expect(sequences[0]!.sequence[0]!.phases).toEqual([{ type: "exhale", duration: 12, instructions: ["Get ready to inhale in..."] }]);
  });

  it("keeps two sections of one preset apart, and a section of 0 rounds as an empty sequence in its place", () => {
    const sequences = buildSequences(
      playlist(0, [
        { rounds: 1, preset: a },
        { rounds: 0, preset: b },
        { rounds: 2, preset: a },
      ]),
    );
    expect(sequences.map((s) => s.sequence.length)).toEqual([1, 0, 1]);
    expect(sequences[0]).not.toBe(sequences[2]);
  });

  it.each([
    { countdown: 0, count: 0 },
    { countdown: 20, count: 1 },
  ])("with no sections and a countdown of $countdown gives $count sequences", ({ countdown, count }) => {
    expect(buildSequences(playlist(countdown, []))).toHaveLength(count);
  });

  it("names each entry in the side list", () => {
    expect(sectionMeta(a)).toEqual({ label: "Preset 1", description: "About 1" });
    expect(sectionMeta({ countdown_seconds: 10 })).toEqual({
      label: "Countdown for 10 sec",
      description: "Get ready to start your session",
    });
  });
});

describe("the instruction line", () => {
  const countdown = buildSequences(pattern("4/0/4/0", 1, 10))[0]!.sequence[0]!.phases[0]!;

  it.each([
    { progress: 0, line: "Sit back in your chair..." },
    { progress: 0.3, line: "Sit back in your chair..." },
    { progress: 0.34, line: "Lower your shoulders..." },
    { progress: 0.67, line: "Get ready to inhale in..." },
    { progress: 1, line: "Get ready to inhale in..." },
    { progress: -0.01, line: "Get ready to inhale in..." },
  ])("of a ten-second countdown at progress $progress is $line", ({ progress, line }) => {
    expect(instructionLine(countdown, progress)).toBe(line);
  });

  it.each([
    ["inhale", "Inhale"],
    ["hold-in", "Hold"],
    ["exhale", "Exhale"],
    ["hold-out", "Hold"],
  ] as const)("of a %s phase is its label %s", (type, label) => {
    const phase: PhaseSpec = { type, duration: 4 };
    expect(instructionLine(phase, 0.5)).toBe(label);
  });
});
