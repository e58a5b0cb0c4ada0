import { act, render } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { Settings } from "@/breathing/records";
import { useUpdateStreakSettings, type StreakSettingsUpdate } from "@/data/streak-settings";
import { DataProvider, SettingsProvider, useSettings, type SettingsContextValue } from "./settings-context";

type Changes = { update: SettingsContextValue["update"]; updateStreak: StreakSettingsUpdate };

const interval = (minutes: number) => (s: Settings) => ({ ...s, micro_reminders: { ...s.micro_reminders, interval_minutes: minutes } });
const fullscreen = (s: Settings) => ({ ...s, visuals: { ...s.visuals, fullscreen: true } });

/** A settings holder as the pages keep it, with one section below it that hands out its two ways to change. */
function holder() {
  let changes: Changes | undefined;
  let held: Settings | undefined;
  function Section() {
    const { update } = useSettings();
    changes = { update, updateStreak: useUpdateStreakSettings()! };
    return null;
  }
  function Holder() {
    const [settings, setSettings] = useState(Settings.default);
    held = settings;
    return (
      <DataProvider value={{ presets: [], playlists: [] }}>
        <SettingsProvider settings={settings} updateSettings={setSettings}>
          <Section />
        </SettingsProvider>
      </DataProvider>
    );
  }
  render(<Holder />);
  return { changes: () => changes!, settings: () => held! };
}

describe("the settings provider", () => {
  it.each([
    {
      name: "two section updates",
      streakEnabled: Settings.default().streak_settings.enabled,
      change: ({ update }: Changes) => {
        update(interval(45));
        update(fullscreen);
      },
    },
    {
      name: "a streak update and two section updates",
      streakEnabled: true,
      change: ({ update, updateStreak }: Changes) => {
        updateStreak((streak) => ({ ...streak, enabled: true }));
        update(interval(45));
        update(fullscreen);
      },
    },
  ])("keeps every change made in one tick: $name", ({ streakEnabled, change }) => {
    const { changes, settings } = holder();
    act(() => change(changes()));
    expect(settings().micro_reminders.interval_minutes).toBe(45);
    expect(settings().visuals.fullscreen).toBe(true);
    expect(settings().streak_settings.enabled).toBe(streakEnabled);
  });
});
