import { WindIcon } from "lucide-react";
import { act, render, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { SettingsFormNavigationProvider, toggledGroups, useSettingsFormNavigation } from "./navigation";
import { useData, useSettings } from "./settings-context";
import { findSection, isGroupDisabled, sidebarGroups, type SidebarGroup } from "./sidebar-groups";
import type { UpdaterState } from "./updates/updater-store";
import type { Updater } from "./updates/use-updater";

const appStore: Updater = { channel: "app-store" };
const packageManager: Updater = { channel: "package-manager" };
const selfUpdating = (state: UpdaterState): Updater => {
  const idle = () => Promise.resolve();
  return {
    channel: "self-updating",
    state,
    checkForUpdate: idle,
    downloadUpdate: idle,
    installUpdate: idle,
    cancelDownload: idle,
    tryAgain: idle,
    downloadPending: false,
    error: undefined,
    progress: 0,
    version: undefined,
  };
};

const drawn = (platform: string, updater: Updater): [string, string[]][] =>
  sidebarGroups({ platform, updater })
    .filter((g) => !isGroupDisabled(g))
    .map((g) => [g.id, g.entries.filter((e) => !e.disabled).map((e) => e.label)]);

describe("the sidebar's groups", () => {
  it("on linux: no Automation group, and the updates entry on the self-updating channel", () => {
    expect(drawn("linux", selfUpdating("idle"))).toEqual([
      ["breathing", ["Breathing Prompt", "Micro Reminders", "Visuals", "Breath pattern presets"]],
      ["statistics", ["Statistics", "Streak Settings"]],
      ["schedule", ["Reminder Interval", "Active Hours"]],
      ["playlists", ["All playlists"]],
      ["focus", ["Smart Pause"]],
      ["system", ["General", "Updates"]],
    ]);
  });

  it.each([
    {
      name: "macos gets Automation with Shortcuts",
      platform: "macos",
      updater: selfUpdating("idle"),
      automation: ["Shortcuts"],
      system: ["General", "Updates"],
    },
    {
      name: "the app-store channel has only General",
      platform: "macos",
      updater: appStore,
      automation: ["Shortcuts"],
      system: ["General"],
    },
    {
      name: "the package manager's channel keeps Updates, which says where they come from",
      platform: "linux",
      updater: packageManager,
      automation: undefined,
      system: ["General", "Updates"],
    },
    {
      name: "a found update reads Update ready",
      platform: "windows",
      updater: selfUpdating("download-ready"),
      automation: undefined,
      system: ["General", "Update ready "],
    },
    {
      name: "a download under way reads Updates again",
      platform: "linux",
      updater: selfUpdating("downloading"),
      automation: undefined,
      system: ["General", "Updates"],
    },
  ])("$name", ({ platform, updater, automation, system }) => {
    const groups: Record<string, string[] | undefined> = Object.fromEntries(drawn(platform, updater));
    expect(groups.automation).toEqual(automation);
    expect(groups.system).toEqual(system);
  });

  it("marks the Statistics group as new since 1.3.0, and only it", () => {
    const marked = sidebarGroups({ platform: "linux", updater: selfUpdating("idle") }).filter((g) => g.newSince);
    expect(marked.map((g) => [g.id, g.newSince])).toEqual([["statistics", "1.3.0"]]);
  });

  it("a group without entries, or marked disabled, is not drawn", () => {
    const base: SidebarGroup = { id: "x", label: "X", icon: WindIcon, entries: [{ id: "system", label: "General" }] };
    expect(isGroupDisabled(base)).toBe(false);
    expect(isGroupDisabled({ ...base, entries: [] })).toBe(true);
    expect(isGroupDisabled({ ...base, disabled: true })).toBe(true);
  });

  it("finds an undrawn section and refuses one no group holds", () => {
    const groups = sidebarGroups({ platform: "linux", updater: appStore });
    expect(findSection(groups, "shortcuts").group.id).toBe("automation");
    expect(findSection(groups, "streak-settings").entry.label).toBe("Streak Settings");
    expect(() => findSection(groups, "updates")).toThrow("unreachable");
  });
});

describe("the navigation state", () => {
  it("toggles a group's collapse without touching the others", () => {
    const once = toggledGroups(new Set(["schedule"]), "breathing");
    expect([...once].sort()).toEqual(["breathing", "schedule"]);
    expect([...toggledGroups(once, "breathing")]).toEqual(["schedule"]);
  });

  it("starts on the prompt section with every group open; collapsing keeps the section", () => {
    const { result } = renderHook(() => useSettingsFormNavigation(), { wrapper: SettingsFormNavigationProvider });
    expect(result.current.activeSection).toBe("prompt");
    expect(result.current.collapsedGroups.size).toBe(0);
    act(() => result.current.setActiveSection("playlists"));
    act(() => result.current.toggleGroup("playlists"));
    expect(result.current.activeSection).toBe("playlists");
    expect([...result.current.collapsedGroups]).toEqual(["playlists"]);
  });

  it.each([
    { useHook: useSettings, text: "useSettings must be used within a SettingsProvider" },
    { useHook: useData, text: "useData must be used within a DataProvider" },
    { useHook: useSettingsFormNavigation, text: "useSettingsFormNavigation must be used within a SettingsFormNavigationProvider" },
  ])("outside its holder a hook throws $text", ({ useHook, text }) => {
    function Reader() {
      useHook();
      return null;
    }
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Reader />)).toThrow(text);
  });
});
