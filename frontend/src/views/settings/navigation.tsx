import { createContext, use, useMemo, useState, type ReactNode } from "react";
import type { SettingsSectionId } from "./sidebar-groups";

export interface SettingsFormNavigation {
  activeSection: SettingsSectionId;
  collapsedGroups: ReadonlySet<string>;
  setActiveSection: (id: SettingsSectionId) => void;
  toggleGroup: (id: string) => void;
}

/** The group's id leaves the set when it is in it and joins it otherwise. */
export function toggledGroups(groups: ReadonlySet<string>, id: string): ReadonlySet<string> {
  const next = new Set(groups);
  if (!next.delete(id)) next.add(id);
  return next;
}

const NavigationContext = createContext<SettingsFormNavigation | undefined>(undefined);

export function SettingsFormNavigationProvider({
  initialSection = "prompt",
  initialCollapsedGroups = [],
  children,
}: {
  initialSection?: SettingsSectionId;
  initialCollapsedGroups?: Iterable<string>;
  children: ReactNode;
}) {
  const [activeSection, setActiveSection] = useState<SettingsSectionId>(initialSection);
  const [collapsedGroups, setCollapsedGroups] = useState<ReadonlySet<string>>(() => new Set(initialCollapsedGroups));
  const value = useMemo<SettingsFormNavigation>(
    () => ({
      activeSection,
      collapsedGroups,
      setActiveSection,
      toggleGroup: (id) => setCollapsedGroups((groups) => toggledGroups(groups, id)),
    }),
    [activeSection, collapsedGroups],
  );
  return <NavigationContext value={value}>{children}</NavigationContext>;
}

export function useSettingsFormNavigation(): SettingsFormNavigation {
  const value = use(NavigationContext);
  if (value === undefined) {
    throw new Error("useSettingsFormNavigation must be used within a SettingsFormNavigationProvider");
  }
  return value;
}
