import { describe, expect, it } from "vitest";
import { BreakDays, MinCompletion, Settings } from "@/breathing/records";
import type { BreathCyclePreset, Playlist } from "@/bridge/types";
import { hour, numberOr, rounds, secondsOr, sections } from "./breathing/format";
import { chosenPlaylistFirst, staticPatternOf, visualizationFor, visualizationKind, withoutMicroPreset } from "./breathing/pattern-values";
import { addSection, changeSection, deleteLabel, editStateOf, removeSection, savePayload } from "./playlists/playlist-edit";
import { builtinFirst, currentPresetId, replacementAfterDeleting } from "./presets/current-preset";
import { failureText } from "./presets/error-text";
import { patternTooltip } from "./presets/PatternDigits";
import { activeHoursFor, bindShortcut, intervalDefaults, unbindShortcut, unboundShortcuts } from "./schedule/schedule-values";
import { completionFraction, completionPercent, switchKind, toggleRestDay } from "./streak/streak-values";

const preset = (id: number, is_builtin: boolean): BreathCyclePreset => ({
  id,
  label: `P${id}`,
  description: "",
  pattern: { inhale: 4, hold_in: 7, exhale: 8, hold_out: 0 },
  is_builtin,
});

describe("value texts", () => {
  it.each([
    { format: secondsOr("None"), value: 0, text: "None" },
    { format: secondsOr("None"), value: 8, text: "8s" },
    { format: numberOr("None"), value: 0, text: "None" },
    { format: numberOr("None"), value: 5, text: "5" },
    { format: secondsOr("Off"), value: 0, text: "Off" },
    { format: hour, value: 0, text: "00:00" },
    { format: hour, value: 9, text: "09:00" },
    { format: hour, value: 23, text: "23:00" },
    { format: rounds, value: 1, text: "1 round" },
    { format: rounds, value: 4, text: "4 rounds" },
    { format: sections, value: 1, text: "1 section" },
    { format: sections, value: 0, text: "0 sections" },
  ])("$value reads $text", ({ format, value, text }) => {
    expect(format(value)).toBe(text);
  });

  it("the pattern digits' tooltip names each phase", () => {
    expect(patternTooltip(preset(1, true).pattern)).toBe("Inhale 4s · Hold 7s · Exhale 8s · Hold 0s");
  });

  it("a failure shows its message only when it is an error object", () => {
    expect(failureText(new Error("boom"), "Could not save preset")).toBe("boom");
    expect(failureText("Entity with id 1 is readonly", "Could not save preset")).toBe("Could not save preset");
  });
});

describe("breathing values", () => {
  it("Switch to Preset always gives countdown 8 and 5 rounds", () => {
    expect(staticPatternOf(preset(7, false))).toEqual({ Static: { preset_id: 7, countdown_seconds: 8, rounds: 5 } });
  });

  it("a change of orb starts from that orb's defaults", () => {
    expect(visualizationFor("FlatOrbVisualization")).toEqual({
      FlatOrbVisualization: { orb_animation_mode: "Uneven", orb_unevenness: 20 },
    });
    expect(visualizationFor("Orb3DVisualization")).toEqual({ Orb3DVisualization: {} });
    expect(visualizationKind({ Orb3DVisualization: {} })).toBe("Orb3DVisualization");
    expect(visualizationKind({ FlatOrbVisualization: { orb_animation_mode: "Default", orb_unevenness: 3 } })).toBe("FlatOrbVisualization");
  });

  it("Use default 4-4 removes the micro preset from what is saved", () => {
    const settings = { ...Settings.default(), micro_reminders: { enabled: true, interval_minutes: 9, rounds: 2, preset_id: 4 } };
    const cleared = withoutMicroPreset(settings);
    expect(Object.hasOwn(cleared.micro_reminders, "preset_id")).toBe(false);
    expect(cleared.micro_reminders).toEqual({ enabled: true, interval_minutes: 9, rounds: 2 });
    expect(settings.micro_reminders.preset_id).toBe(4);
  });

  it("puts the chosen playlist first, or keeps the order when it is gone", () => {
    const lists = [1, 2, 3].map((id) => ({ id }) as Playlist);
    expect(chosenPlaylistFirst(lists, 3).map((p) => p.id)).toEqual([3, 1, 2]);
    expect(chosenPlaylistFirst(lists, 9).map((p) => p.id)).toEqual([1, 2, 3]);
  });
});

describe("presets", () => {
  it("lists built-in presets first, each kind in database order", () => {
    expect(builtinFirst([preset(4, false), preset(1, true), preset(5, false), preset(2, true)]).map((p) => p.id)).toEqual([1, 2, 4, 5]);
  });

  it("the current preset is the static pattern's; a playlist pattern has none", () => {
    expect(currentPresetId(Settings.default())).toBe(1);
    expect(currentPresetId({ ...Settings.default(), pattern: { Playlist: { playlist_id: 2 } } })).toBeUndefined();
  });

  it.each([
    { name: "the first other built-in", list: [preset(4, false), preset(1, true), preset(2, true)], deleted: 1, replacement: 2 },
    { name: "a user preset when no built-in is left", list: [preset(4, false), preset(5, false)], deleted: 4, replacement: 5 },
    { name: "none when nothing else is there", list: [preset(4, false)], deleted: 4, replacement: undefined },
  ])("after deleting the selected preset: $name", ({ list, deleted, replacement }) => {
    expect(replacementAfterDeleting(list, deleted)?.id).toBe(replacement);
  });
});

describe("schedule and shortcut values", () => {
  it("choosing a mode resets it to its defaults", () => {
    expect(intervalDefaults("fixed")).toEqual({ mode: "fixed", minutes: 45 });
    expect(intervalDefaults("random")).toEqual({ mode: "random", min_minutes: 20, max_minutes: 60 });
  });

  it("switching the time window on always gives 09:00 to 18:00", () => {
    expect(activeHoursFor(true)).toEqual({ start: 9, end: 18 });
    expect(activeHoursFor(false)).toBeNull();
  });

  it("binds a shortcut once per trigger and removes every entry of a name, keeping the key", () => {
    const settings = Settings.default();
    const once = bindShortcut(settings, "BreathingStarted", "Focus");
    expect(bindShortcut(once, "BreathingStarted", "Focus")).toBe(once);
    const twice = bindShortcut(bindShortcut(once, "BreathingEnded", "Focus"), "BreathingStarted", "Lights");
    expect(twice.shortcuts).toEqual({ BreathingStarted: [{ name: "Focus" }, { name: "Lights" }], BreathingEnded: [{ name: "Focus" }] });
    const repeated = { ...settings, shortcuts: { BreathingStarted: [{ name: "Focus" }, { name: "Focus" }] } };
    expect(unbindShortcut(repeated, "BreathingStarted", "Focus").shortcuts).toEqual({ BreathingStarted: [] });
  });

  it("offers only the available shortcuts not bound to the trigger, in their order", () => {
    const available = [{ name: "A" }, { name: "B" }];
    expect(unboundShortcuts(available, [{ name: "B" }])).toEqual([{ name: "A" }]);
    expect(unboundShortcuts(available, [])).toEqual(available);
  });
});

describe("streak values", () => {
  it("remembers each kind's last value while switching back and forth", () => {
    const first = switchKind({}, { CompletionRate: 0.8 }, "CompletionRate", "BreathCycles", MinCompletion.defaultFor);
    expect(first?.value).toEqual({ BreathCycles: 20 });
    const back = switchKind(first!.memory, { BreathCycles: 50 }, "BreathCycles", "CompletionRate", MinCompletion.defaultFor);
    expect(back?.value).toEqual({ CompletionRate: 0.8 });
    expect(back?.memory).toEqual({ CompletionRate: { CompletionRate: 0.8 }, BreathCycles: { BreathCycles: 50 } });
    expect(switchKind({}, { MinSessionCount: 3 }, "MinSessionCount", "MinSessionCount", MinCompletion.defaultFor)).toBeUndefined();
  });

  it("fixed rest days start with Sat and Sun", () => {
    expect(switchKind({}, BreakDays.default(), "DynamicSkipDays", "FixedRestDays", BreakDays.defaultFor)?.value).toEqual({
      FixedRestDays: { rest_days: ["Sat", "Sun"] },
    });
  });

  it("keeps rest days in the order Mon to Sun, and may empty them", () => {
    expect(toggleRestDay(toggleRestDay([], "Sun"), "Mon")).toEqual(["Mon", "Sun"]);
    expect(toggleRestDay(["Sat"], "Sat")).toEqual([]);
  });

  it("the completion slider shows whole per cent and stores a fraction", () => {
    expect(completionFraction(70)).toBe(0.7);
    expect(completionPercent(0.7)).toBe(70);
    expect(completionPercent(0.05)).toBe(5);
  });
});

describe("the playlist editor's working copy", () => {
  const playlist: Playlist = {
    id: 3,
    name: "Morning",
    description: "",
    countdown_seconds: 5,
    sections: [
      { breath_cycle_preset_id: 1, rounds: 2, seq: 0 },
      { breath_cycle_preset_id: 2, rounds: 3, seq: 1 },
      { breath_cycle_preset_id: 3, rounds: 4, seq: 2 },
    ],
  };

  it("a section added after a removal gets an identity no other holds, so rows stay apart", () => {
    const state = addSection(removeSection(editStateOf(playlist), 1), 9);
    expect(state.sections.map((s) => s.seq)).toEqual([0, 2, 3]);
    expect(state.sections.at(-1)).toEqual({ breath_cycle_preset_id: 9, rounds: 4, seq: 3 });
    const changed = changeSection(state, 3, 5, 0);
    expect(changed.sections.map((s) => [s.breath_cycle_preset_id, s.rounds])).toEqual([
      [1, 2],
      [3, 4],
      [5, 0],
    ]);
  });

  it("saves the sections in their order, numbered from 0", () => {
    const state = editStateOf(playlist);
    const reordered = { ...state, sections: [state.sections[2]!, state.sections[0]!, state.sections[1]!] };
    expect(savePayload(3, reordered).sections).toEqual([
      { breath_cycle_preset_id: 3, rounds: 4, seq: 0 },
      { breath_cycle_preset_id: 1, rounds: 2, seq: 1 },
      { breath_cycle_preset_id: 2, rounds: 3, seq: 2 },
    ]);
    expect(savePayload(3, editStateOf(playlist))).toEqual(playlist);
  });

  it("names an untitled playlist's delete button plainly", () => {
    expect(deleteLabel("")).toBe("Delete playlist");
    expect(deleteLabel("Evening")).toBe("Delete Evening");
  });
});
