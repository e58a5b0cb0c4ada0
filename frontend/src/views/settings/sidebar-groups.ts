import { ClockIcon, LayersIcon, ListMusicIcon, ShieldOffIcon, SlidersHorizontalIcon, WindIcon, type LucideIcon } from "lucide-react";
import type { Updater } from "./updates/use-updater";

export type SettingsSectionId =
  | "prompt"
  | "micro-reminders"
  | "visuals"
  | "patterns"
  | "statistics"
  | "streak-settings"
  | "interval"
  | "active-hours"
  | "playlists"
  | "smart-pause"
  | "shortcuts"
  | "system"
  | "updates";

export interface SidebarEntry {
  id: SettingsSectionId;
  label: string;
  /** The label is followed by the download icon: an update waits to be downloaded. */
  updateReady?: boolean;
  disabled?: boolean;
}

export interface SidebarGroup {
  id: string;
  label: string;
  icon: LucideIcon;
  /** The version in which the group became new. */
  newSince?: string;
  disabled?: boolean;
  entries: SidebarEntry[];
}

/** The sidebar's groups in their order, for this platform and update channel. */
export function sidebarGroups({ platform, updater }: { platform: string; updater: Updater }): SidebarGroup[] {
  // The package manager's channel keeps the entry: its section says where updates come from.
  const hasUpdates = updater.channel !== "app-store";
  const updateReady = updater.channel === "self-updating" && updater.state === "download-ready";
  return [
    {
      id: "breathing",
      label: "Breathing",
      icon: WindIcon,
      entries: [
        { id: "prompt", label: "Breathing Prompt" },
        { id: "micro-reminders", label: "Micro Reminders" },
        { id: "visuals", label: "Visuals" },
        { id: "patterns", label: "Breath pattern presets" },
      ],
    },
    {
      id: "statistics",
      label: "Statistics",
      icon: WindIcon,
      newSince: "1.3.0",
      entries: [
        { id: "statistics", label: "Statistics" },
        { id: "streak-settings", label: "Streak Settings" },
      ],
    },
    {
      id: "schedule",
      label: "Schedule",
      icon: ClockIcon,
      entries: [
        { id: "interval", label: "Reminder Interval" },
        { id: "active-hours", label: "Active Hours" },
      ],
    },
    { id: "playlists", label: "Playlists", icon: ListMusicIcon, entries: [{ id: "playlists", label: "All playlists" }] },
    { id: "focus", label: "Focus", icon: ShieldOffIcon, entries: [{ id: "smart-pause", label: "Smart Pause" }] },
    {
      id: "automation",
      label: "Automation",
      icon: LayersIcon,
      // Only macOS has the shortcuts tool.
      entries: [{ id: "shortcuts", label: "Shortcuts", disabled: platform !== "macos" }],
    },
    {
      id: "system",
      label: "System",
      icon: SlidersHorizontalIcon,
      entries: [
        { id: "system", label: "General" },
        ...(hasUpdates
          ? [updateReady ? { id: "updates" as const, label: "Update ready ", updateReady } : { id: "updates" as const, label: "Updates" }]
          : []),
      ],
    },
  ];
}

export function isGroupDisabled(group: SidebarGroup): boolean {
  return group.disabled === true || group.entries.every((entry) => entry.disabled === true);
}

/** The first group holding the section, drawn or not; a section no group holds cannot be shown. */
export function findSection(groups: SidebarGroup[], id: SettingsSectionId): { group: SidebarGroup; entry: SidebarEntry } {
  for (const group of groups) {
    const entry = group.entries.find((e) => e.id === id);
    if (entry) return { group, entry };
  }
  throw new Error("unreachable");
}
