import { lazy, Suspense } from "react";
import type { Shortcut } from "@/bridge/types";
import { BreathingPromptSection } from "./breathing/BreathingPromptSection";
import { MicroRemindersSection } from "./breathing/MicroRemindersSection";
import { VisualsSection } from "./breathing/VisualsSection";
import { PlaylistsSection } from "./playlists/PlaylistsSection";
import { PresetsSection } from "./presets/PresetsSection";
import { ActiveHoursSection } from "./schedule/ActiveHoursSection";
import { GeneralSection } from "./schedule/GeneralSection";
import { ReminderIntervalSection } from "./schedule/ReminderIntervalSection";
import { ShortcutsSection } from "./schedule/ShortcutsSection";
import { SmartPauseSection } from "./schedule/SmartPauseSection";
import type { SettingsSectionId } from "./sidebar-groups";
import { StreakSettingsSection } from "./streak/StreakSettingsSection";
import { UpdatesSection } from "./updates/UpdatesSection";
import type { Updater } from "./updates/use-updater";

// With its chart library the largest part of the settings page: fetched when first opened.
const StatisticsView = lazy(() => import("./statistics/StatisticsView").then((m) => ({ default: m.StatisticsView })));

export function SectionContent({
  id,
  availableShortcuts,
  updater,
}: {
  id: SettingsSectionId;
  availableShortcuts: Shortcut[];
  updater: Updater;
}) {
  switch (id) {
    case "prompt":
      return <BreathingPromptSection />;
    case "micro-reminders":
      return <MicroRemindersSection />;
    case "visuals":
      return <VisualsSection />;
    case "patterns":
      return <PresetsSection />;
    case "statistics":
      return (
        <Suspense fallback={null}>
          <StatisticsView />
        </Suspense>
      );
    case "streak-settings":
      return <StreakSettingsSection />;
    case "playlists":
      return <PlaylistsSection />;
    case "interval":
      return <ReminderIntervalSection />;
    case "active-hours":
      return <ActiveHoursSection />;
    case "smart-pause":
      return <SmartPauseSection />;
    case "system":
      return <GeneralSection />;
    case "shortcuts":
      return <ShortcutsSection availableShortcuts={availableShortcuts} />;
    case "updates":
      return <UpdatesSection updater={updater} />;
  }
}
