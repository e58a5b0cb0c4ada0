import { replaceEqualDeep, useQuery } from "@tanstack/react-query";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { Settings } from "@/breathing/records";
import { settingsQueryOptions } from "@/data/settings/load";
import { useSaveSettings } from "@/data/settings/save";

/** Structural equality over plain records and lists, as the settings travel as JSON. */
export function sameSettings(a: Settings, b: Settings): boolean {
  return replaceEqualDeep(a, b) === a;
}

interface Held {
  saved: Settings;
  settings: Settings;
  isFetched: boolean;
}

export interface EditableSettings {
  /** The edited settings: what the sections show and change. */
  settings: Settings;
  isFetched: boolean;
  /** The edited settings equal the last ones known to be stored. */
  saved: boolean;
  save: () => Promise<void>;
  updateSettings: (fn: (settings: Settings) => Settings) => void;
}

/** Loads the settings once and keeps an edited copy beside the last stored one. */
export function useEditableSettings(): EditableSettings {
  // Each holder starts from its own load, not from what an earlier one left in the cache.
  const loaded = useQuery({ ...settingsQueryOptions(), refetchOnMount: "always" });
  const { mutateAsync: saveSettings } = useSaveSettings();
  const [held, setHeld] = useState<Held>(() => {
    const initial = Settings.default();
    return { saved: initial, settings: initial, isFetched: false };
  });
  // The first answer becomes the edited copy; later answers never replace edits.
  if (!held.isFetched && loaded.isFetchedAfterMount && loaded.status === "success") {
    setHeld({ saved: loaded.data, settings: loaded.data, isFetched: true });
  }
  // A save sends the edits as drawn; this runs before any effect that may save.
  const latest = useRef(held.settings);
  useLayoutEffect(() => {
    latest.current = held.settings;
  }, [held.settings]);

  const loadError = loaded.error;
  useEffect(() => {
    if (loadError) console.error("load_settings failed", loadError);
  }, [loadError]);

  const save = useCallback(async () => {
    const sent = latest.current;
    try {
      await saveSettings(sent);
      // Saves are not ordered: the one that completes last decides what counts as stored.
      setHeld((h) => ({ ...h, saved: sent }));
    } catch (error) {
      console.error("save_settings failed", error);
    }
  }, [saveSettings]);

  const updateSettings = useCallback((fn: (settings: Settings) => Settings) => {
    setHeld((h) => ({ ...h, settings: fn(h.settings) }));
  }, []);

  return {
    settings: held.settings,
    isFetched: held.isFetched,
    saved: sameSettings(held.saved, held.settings),
    save,
    updateSettings,
  };
}

/** A copy of `value` that follows it once it has stayed unchanged for `delayMs`. */
export function useDebouncedValue<T>(value: T, delayMs: number): T {
  const [debounced, setDebounced] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setDebounced(value), delayMs);
    return () => clearTimeout(timer);
  }, [value, delayMs]);
  return debounced;
}

export const AUTO_SAVE_DELAY_MS = 300;

/**
 * Saves whenever the edits stop matching what is stored: at once on the first
 * edit after a clean state, and again once the edits rest for 300 ms, so the
 * last value of a slider drag is never lost and a failed save is retried after
 * the next edit.
 */
export function useAutoSave({ settings, saved, save }: Pick<EditableSettings, "settings" | "saved" | "save">): void {
  const debounced = useDebouncedValue(settings, AUTO_SAVE_DELAY_MS);
  useEffect(() => {
    if (!saved) void save();
    // The debounced copy is what triggers the second kind of save.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [saved, debounced]);
}
