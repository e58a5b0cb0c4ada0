import { useCloseKeys } from "@/app/close-keys";
import { closeWindow } from "@/bridge/shell/window";
import { useFireAndForget } from "@/bridge/use-fire-and-forget";
import { useAutoSave, useEditableSettings } from "./editable-settings";
import { SettingsFormNavigationProvider } from "./navigation";
import { useAvailableShortcuts } from "./schedule/use-available-shortcuts";
import { DataProvider, SettingsProvider, useSettingsData } from "./settings-context";
import { SettingsForm } from "./SettingsForm";
import { SettingsSkeleton } from "./SettingsSkeleton";
import { useUpdater } from "./updates/use-updater";

/** The settings themselves: loaded once, edited by the sections, saved without a Save button. */
export function SettingsPage() {
  const editable = useEditableSettings();
  useAutoSave(editable);
  const data = useSettingsData();
  const availableShortcuts = useAvailableShortcuts();
  const updater = useUpdater();

  const close = useFireAndForget("plugin:window|close", closeWindow);
  useCloseKeys(close);

  return (
    <DataProvider value={data}>
      <SettingsProvider settings={editable.settings} updateSettings={editable.updateSettings}>
        <SettingsFormNavigationProvider>
          {editable.isFetched ? <SettingsForm availableShortcuts={availableShortcuts.shortcuts} updater={updater} /> : <SettingsSkeleton />}
        </SettingsFormNavigationProvider>
      </SettingsProvider>
    </DataProvider>
  );
}
