import { createContext, use, useCallback, useMemo, type ReactNode } from "react";
import type { Settings } from "@/breathing/records";
import type { BreathCyclePreset, BreathCyclePresetCreatePayload, Playlist, PlaylistCreatePayload } from "@/bridge/types";
import { useCreatePlaylist } from "@/data/playlists/create";
import { useDeletePlaylist } from "@/data/playlists/delete";
import { usePlaylists } from "@/data/playlists/find-all";
import { useUpdatePlaylist } from "@/data/playlists/update";
import { useCreatePreset } from "@/data/presets/create";
import { useDeletePreset } from "@/data/presets/delete";
import { usePresets } from "@/data/presets/find-all";
import { useUpdatePreset } from "@/data/presets/update";
import { StreakSettingsProvider, type StreakSettingsUpdate } from "@/data/streak-settings";

/** What the sections read of presets and playlists; the onboarding offers no operations. */
export interface DataContextValue {
  presets: BreathCyclePreset[];
  playlists: Playlist[];
  createPreset?: (payload: BreathCyclePresetCreatePayload) => Promise<BreathCyclePreset>;
  updatePreset?: (preset: BreathCyclePreset) => Promise<unknown>;
  deletePreset?: (id: number) => Promise<unknown>;
  createPlaylist?: (payload: PlaylistCreatePayload) => Promise<Playlist>;
  updatePlaylist?: (playlist: Playlist) => Promise<unknown>;
  deletePlaylist?: (id: number) => Promise<unknown>;
}

const DataContext = createContext<DataContextValue | undefined>(undefined);

export function DataProvider({ value, children }: { value: DataContextValue; children: ReactNode }) {
  return <DataContext value={value}>{children}</DataContext>;
}

export function useData(): DataContextValue {
  const value = use(DataContext);
  if (value === undefined) throw new Error("useData must be used within a DataProvider");
  return value;
}

const NO_PRESETS: BreathCyclePreset[] = [];
const NO_PLAYLISTS: Playlist[] = [];

/** The settings page's data: both lists from the cache and every operation. */
export function useSettingsData(): DataContextValue {
  const presets = usePresets().data ?? NO_PRESETS;
  const playlists = usePlaylists().data ?? NO_PLAYLISTS;
  const createPreset = useCreatePreset().mutateAsync;
  const updatePreset = useUpdatePreset().mutateAsync;
  const deletePreset = useDeletePreset().mutateAsync;
  const createPlaylist = useCreatePlaylist().mutateAsync;
  const updatePlaylist = useUpdatePlaylist().mutateAsync;
  const deletePlaylist = useDeletePlaylist().mutateAsync;
  return useMemo(
    () => ({ presets, playlists, createPreset, updatePreset, deletePreset, createPlaylist, updatePlaylist, deletePlaylist }),
    [presets, playlists, createPreset, updatePreset, deletePreset, createPlaylist, updatePlaylist, deletePlaylist],
  );
}

/** Only the presets, for the onboarding, which neither lists playlists nor changes anything. */
export function usePresetsOnlyData(): DataContextValue {
  const presets = usePresets().data ?? NO_PRESETS;
  return useMemo(() => ({ presets, playlists: NO_PLAYLISTS }), [presets]);
}

export interface SettingsContextValue extends DataContextValue {
  settings: Settings;
  update: (fn: (settings: Settings) => Settings) => void;
}

const SettingsContext = createContext<SettingsContextValue | undefined>(undefined);

/**
 * Holds the edited settings for the sections below it, merged with the data
 * of the enclosing `DataProvider`; the streak statistics are keyed by the
 * streak settings being edited, and change them through the same update.
 */
export function SettingsProvider({
  settings,
  updateSettings,
  children,
}: {
  settings: Settings;
  updateSettings: (fn: (settings: Settings) => Settings) => void;
  children: ReactNode;
}) {
  const data = useData();
  const value = useMemo<SettingsContextValue>(
    () => ({
      ...data,
      settings,
      // Each change applies to the latest settings, so changes made in one tick all stay.
      update: updateSettings,
    }),
    [data, settings, updateSettings],
  );
  const { update } = value;
  // The statistics view turns streaks on through the streak holder; the change
  // goes into the edited settings like any section's, and is saved with them.
  const updateStreak = useCallback<StreakSettingsUpdate>(
    (change) => update((s) => ({ ...s, streak_settings: change(s.streak_settings) })),
    [update],
  );
  return (
    <SettingsContext value={value}>
      <StreakSettingsProvider value={settings.streak_settings} update={updateStreak}>
        {children}
      </StreakSettingsProvider>
    </SettingsContext>
  );
}

export function useSettings(): SettingsContextValue {
  const value = use(SettingsContext);
  if (value === undefined) throw new Error("useSettings must be used within a SettingsProvider");
  return value;
}
