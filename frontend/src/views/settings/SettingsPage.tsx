import { queryOptions, useQuery } from "@tanstack/react-query";
import { useAtomValue } from "jotai";
import { useHydrateAtoms } from "jotai/utils";
import { useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import { useCloseKeys } from "@/app/close-keys";
import { WhenFirstShown } from "@/app/when-first-shown";
import { keepPageState, keptPageState } from "@/bridge/commands/kept-page-state";
import { closeWindow } from "@/bridge/shell/window";
import { useFireAndForget } from "@/bridge/use-fire-and-forget";
import { queryKeys } from "@/data/query-keys";
import { useAutoSave, useEditableSettings } from "./editable-settings";
import { hasOpenOverlay, keptUpdaterStatus, type KeptSettingsPage } from "./kept-page";
import { KeptValues, KeptValuesProvider } from "./kept-values";
import { SettingsFormNavigationProvider, useSettingsFormNavigation } from "./navigation";
import { useAvailableShortcuts } from "./schedule/use-available-shortcuts";
import { DataProvider, SettingsProvider, useSettingsData } from "./settings-context";
import { SettingsForm } from "./SettingsForm";
import { SettingsSkeleton } from "./SettingsSkeleton";
import { statusAtom } from "./updates/updater-store";
import { useUpdater } from "./updates/use-updater";

/** What an earlier page of this window handed over, asked once; a failed ask starts afresh. */
export const keptPageQueryOptions = () =>
  queryOptions({
    queryKey: queryKeys.keptPageState(),
    queryFn: () => keptPageState<KeptSettingsPage>(),
    staleTime: Infinity,
    retry: false,
    refetchOnWindowFocus: false,
  });

/** What the earlier page handed over, null for none; undefined until the program has answered. */
function useKeptPage(): KeptSettingsPage | null | undefined {
  const kept = useQuery(keptPageQueryOptions());
  useEffect(() => {
    if (kept.error) console.error("kept_page_state failed", kept.error);
  }, [kept.error]);
  return kept.isPending ? undefined : (kept.data ?? null);
}

/** The updater's store starts where the earlier page's stood. */
function KeptUpdater({ kept, children }: { kept: KeptSettingsPage | null; children: ReactNode }) {
  useHydrateAtoms(new Map(kept ? [[statusAtom, kept.updater]] : []));
  return children;
}

/**
 * Hands the program what this page shows each time that changes, and again when the window is
 * hidden or loses the focus, when an open dialog is what makes the page not at rest.
 */
function HandOver({ saved, values }: { saved: boolean; values: KeptValues }) {
  const { activeSection, collapsedGroups } = useSettingsFormNavigation();
  const status = useAtomValue(statusAtom);
  const valuesVersion = useSyncExternalStore(values.subscribe, values.getVersion);
  useEffect(() => {
    const updater = keptUpdaterStatus(status);
    const state: KeptSettingsPage = {
      activeSection,
      collapsedGroups: [...collapsedGroups],
      updater: updater ?? { state: "idle" },
      values: values.values(),
    };
    const report = () => {
      const renewable = saved && updater !== undefined && !hasOpenOverlay(document);
      keepPageState(state, renewable).catch((error: unknown) => console.error("keep_page_state failed", error));
    };
    report();
    document.addEventListener("visibilitychange", report);
    window.addEventListener("blur", report);
    return () => {
      document.removeEventListener("visibilitychange", report);
      window.removeEventListener("blur", report);
    };
  }, [activeSection, collapsedGroups, status, saved, values, valuesVersion]);
  return null;
}

/** The settings themselves: loaded once, edited by the sections, saved without a Save button. */
export function SettingsPage() {
  const kept = useKeptPage();
  return kept === undefined ? (
    <WhenFirstShown>
      <SettingsSkeleton />
    </WhenFirstShown>
  ) : (
    <KeptUpdater kept={kept}>
      <EditedSettings kept={kept} />
    </KeptUpdater>
  );
}

function EditedSettings({ kept }: { kept: KeptSettingsPage | null }) {
  const editable = useEditableSettings();
  useAutoSave(editable);
  const data = useSettingsData();
  const availableShortcuts = useAvailableShortcuts();
  const updater = useUpdater();
  const [values] = useState(() => new KeptValues(kept?.values));

  const close = useFireAndForget("plugin:window|close", closeWindow);
  useCloseKeys(close);

  return (
    <DataProvider value={data}>
      <SettingsProvider settings={editable.settings} updateSettings={editable.updateSettings}>
        <SettingsFormNavigationProvider initialSection={kept?.activeSection} initialCollapsedGroups={kept?.collapsedGroups}>
          {/* Its data is loaded while the window is still hidden; its drawing waits for the window. */}
          <WhenFirstShown>
            {editable.isFetched ? (
              <KeptValuesProvider values={values}>
                <HandOver saved={editable.saved} values={values} />
                <SettingsForm availableShortcuts={availableShortcuts.shortcuts} updater={updater} />
              </KeptValuesProvider>
            ) : (
              <SettingsSkeleton />
            )}
          </WhenFirstShown>
        </SettingsFormNavigationProvider>
      </SettingsProvider>
    </DataProvider>
  );
}
