import { describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import {
  completedRecord,
  dotLook,
  hasStepNavigation,
  intervalSummary,
  ONBOARDING_STEPS,
  patternSummary,
  stepAfter,
  stepBefore,
} from "./onboarding-steps";

describe("the onboarding steps", () => {
  it("go one at a time, never before the first nor past the last", () => {
    expect(ONBOARDING_STEPS).toEqual(["splash", "pattern", "reminder", "launch-at-login", "summary", "welcome"]);
    expect(stepBefore(0)).toBe(0);
    expect(stepBefore(1)).toBe(0);
    expect(stepAfter(4)).toBe(5);
    expect(stepAfter(5)).toBe(5);
  });

  it("only the three choosing steps have Back and Next", () => {
    expect(ONBOARDING_STEPS.filter(hasStepNavigation)).toEqual(["pattern", "reminder", "launch-at-login"]);
  });

  it("draws the current dot wide, earlier dots brighter than later ones", () => {
    expect([0, 1, 2, 3, 4, 5].map((dot) => dotLook(dot, 2))).toEqual([
      { width: 6, opacity: 0.5 },
      { width: 6, opacity: 0.5 },
      { width: 20, opacity: 1 },
      { width: 6, opacity: 0.25 },
      { width: 6, opacity: 0.25 },
      { width: 6, opacity: 0.25 },
    ]);
  });

  it.each([
    { interval: { mode: "fixed" as const, minutes: 45 }, text: "Every 45 min" },
    { interval: { mode: "random" as const, min_minutes: 20, max_minutes: 60 }, text: "Every 20–60 min" },
  ])("the summary reads $text", ({ interval, text }) => {
    expect(intervalSummary(interval)).toBe(text);
  });

  it.each([
    {
      name: "a loaded preset's phases",
      pattern: Settings.default().pattern,
      preset: {
        status: "success" as const,
        data: { id: 2, label: "4-7-8", description: "", is_builtin: true, pattern: { inhale: 4, hold_in: 7, exhale: 8, hold_out: 0 } },
      },
      text: "Inhale 4s, Hold in 7s, Exhale 8s, Hold out 0s",
    },
    { name: "a dash while loading", pattern: Settings.default().pattern, preset: { status: "pending" as const }, text: "—" },
    {
      name: "a preset that cannot be found",
      pattern: Settings.default().pattern,
      preset: { status: "error" as const },
      text: "Unknown preset",
    },
    { name: "a playlist pattern", pattern: { Playlist: { playlist_id: 1 } }, preset: { status: "pending" as const }, text: "Playlist" },
  ])("the pattern row shows $name", ({ pattern, preset, text }) => {
    expect(patternSummary(pattern, preset)).toBe(text);
  });

  it("stores the flow's copy with the onboarding completed", () => {
    const copy = { ...Settings.default(), launch_at_login: false };
    expect(completedRecord(copy)).toEqual({ ...copy, completed_onboarding: true });
  });
});
