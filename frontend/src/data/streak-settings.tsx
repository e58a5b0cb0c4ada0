import { createContext, use, type ReactNode } from "react";
import type { StreakSettings } from "@/bridge/types";

export type StreakSettingsUpdate = (change: (current: StreakSettings) => StreakSettings) => void;

interface StreakSettingsValue {
  value: StreakSettings;
  update: StreakSettingsUpdate | undefined;
}

// The streak queries are keyed by the streak settings being edited, which the
// settings page's provider owns; it hands them down through this context, with
// the way to change them where the holder allows it (the statistics view turns
// streaks on from there).
const StreakSettingsContext = createContext<StreakSettingsValue | undefined>(undefined);

export function StreakSettingsProvider({
  value,
  update,
  children,
}: {
  value: StreakSettings;
  update?: StreakSettingsUpdate;
  children: ReactNode;
}) {
  return <StreakSettingsContext value={{ value, update }}>{children}</StreakSettingsContext>;
}

function useStreakSettingsValue(): StreakSettingsValue {
  const value = use(StreakSettingsContext);
  if (value === undefined) throw new Error("useStreakSettings must be used within a StreakSettingsProvider");
  return value;
}

export function useStreakSettings(): StreakSettings {
  return useStreakSettingsValue().value;
}

/** Changes the edited streak settings, which the settings page then saves; absent where nothing edits them. */
export function useUpdateStreakSettings(): StreakSettingsUpdate | undefined {
  return useStreakSettingsValue().update;
}
