import { describe, expect, it } from "vitest";
import { BreakDays, BreathingPatternConfig, MinCompletion, Settings, Visualization, Visuals } from "./records";

describe("defaults", () => {
  it("builds the pages' default settings in the stored key order, without the optional keys", () => {
    const settings = Settings.default();
    expect(Object.keys(settings)).toEqual([
      "pattern",
      "scheduler",
      "micro_reminders",
      "auto_pause",
      "visuals",
      "launch_at_login",
      "shortcuts",
      "streak_settings",
    ]);
    expect(settings).toEqual({
      pattern: { Static: { preset_id: 1, countdown_seconds: 10, rounds: 8 } },
      scheduler: { interval: { mode: "fixed", minutes: 45 }, active_hours: null },
      micro_reminders: { enabled: true, interval_minutes: 15, rounds: 4 },
      auto_pause: { enabled: true },
      visuals: { fullscreen: true, visualization: { Orb3DVisualization: {} } },
      launch_at_login: true,
      shortcuts: {},
      streak_settings: {
        enabled: true,
        criteria: { min_completion: { MinSessionCount: 3 }, break_days: { DynamicSkipDays: { allowed: 2 } } },
      },
    });
    expect("notification" in settings.scheduler).toBe(false);
    expect("preset_id" in settings.micro_reminders).toBe(false);
  });

  it("hands out a fresh value on every call", () => {
    const first = Settings.default();
    first.micro_reminders.rounds = 99;
    (first.pattern as { Static: { rounds: number } }).Static.rounds = 1;
    first.visuals.fullscreen = false;
    const visuals = Visuals.default();
    visuals.visualization = { FlatOrbVisualization: { orb_animation_mode: "Default", orb_unevenness: 0 } };
    expect(Settings.default()).toEqual(Settings.default());
    expect(Settings.default().micro_reminders.rounds).toBe(4);
    expect(Settings.default().pattern).toEqual(BreathingPatternConfig.default());
    expect(Visuals.default().visualization).toEqual({ Orb3DVisualization: {} });
  });
});

describe("classifying the shared records", () => {
  it("tells a playlist configuration from a static one", () => {
    expect(BreathingPatternConfig.isPlaylist({ Playlist: { playlist_id: 2 } })).toBe(true);
    expect(BreathingPatternConfig.isStatic({ Playlist: { playlist_id: 2 } })).toBe(false);
    expect(BreathingPatternConfig.isStatic(BreathingPatternConfig.default())).toBe(true);
  });

  it.each([
    { value: { FlatOrbVisualization: { orb_animation_mode: "Uneven", orb_unevenness: 20 } }, flat: true, orb3d: false },
    { value: { Orb3DVisualization: {} }, flat: false, orb3d: true },
    { value: {}, flat: false, orb3d: false },
    { value: null, flat: false, orb3d: false },
    { value: undefined, flat: false, orb3d: false },
  ])("visualization $value: flat $flat, 3D $orb3d", ({ value, flat, orb3d }) => {
    expect(Visualization.isFlatOrb(value)).toBe(flat);
    expect(Visualization.is3DOrb(value)).toBe(orb3d);
  });

  it("names the kinds of the streak criteria and gives a default for each", () => {
    expect(MinCompletion.kinds).toEqual(["CompletionRate", "BreathCycles", "MinSessionCount"]);
    expect(MinCompletion.kinds.map(MinCompletion.defaultFor)).toEqual([
      { CompletionRate: 0.7 },
      { BreathCycles: 20 },
      { MinSessionCount: 3 },
    ]);
    expect(MinCompletion.kinds.map((kind) => MinCompletion.kind(MinCompletion.defaultFor(kind)))).toEqual(MinCompletion.kinds);

    expect(BreakDays.kinds).toEqual(["DynamicSkipDays", "FixedRestDays"]);
    expect(BreakDays.defaultFor("FixedRestDays")).toEqual({ FixedRestDays: { rest_days: ["Sat", "Sun"] } });
    expect(BreakDays.kind({ FixedRestDays: { rest_days: [] } })).toBe("FixedRestDays");
    expect(BreakDays.kind(BreakDays.default())).toBe("DynamicSkipDays");
  });
});
