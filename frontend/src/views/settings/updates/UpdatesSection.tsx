import { SettingsCard } from "../SettingsCard";

// Stands in for the updates section until it is built; the settings page relies
// only on the names below: `useUpdater`, `Updater` with `channel` and `state`,
// and `UpdatesSection` taking `updater`.

export type UpdaterState =
  | "idle"
  | "checking"
  | "download-ready"
  | "downloading"
  | "downloaded"
  | "installing"
  | "installed"
  | "error";

export interface Updater {
  /** The distribution channel's name; undefined until it is known. */
  channel: string | undefined;
  /** Absent on the app-store channel, which has no updater on the page. */
  state?: UpdaterState;
}

export const APP_STORE_CHANNEL = "MacAppStore";

/** Called once by the settings page, so the sidebar entry and the section share one state. */
export function useUpdater(): Updater {
  return { channel: undefined, state: "idle" };
}

export function UpdatesSection({ updater }: { updater: Updater }) {
  return (
    <SettingsCard title="Updates" description="Keep Tolvi up to date.">
      <span className="sr-only">{updater.state}</span>
    </SettingsCard>
  );
}
