import { createContext, use, type ReactNode } from "react";
import type { StreakSettings } from "@/bridge/types";

// The streak queries are keyed by the streak settings being edited, which the
// settings page's provider owns; it hands them down through this context.
const StreakSettingsContext = createContext<StreakSettings | undefined>(undefined);

export function StreakSettingsProvider({ value, children }: { value: StreakSettings; children: ReactNode }) {
  return <StreakSettingsContext value={value}>{children}</StreakSettingsContext>;
}

export function useStreakSettings(): StreakSettings {
  const value = use(StreakSettingsContext);
  if (value === undefined) throw new Error("useStreakSettings must be used within a StreakSettingsProvider");
  return value;
}
