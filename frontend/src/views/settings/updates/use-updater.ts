import { useAtomValue, useSetAtom } from "jotai";
import {
  cancelDownloadAtom,
  channelAtom,
  checkForUpdateAtom,
  downloadedAtom,
  downloadPendingAtom,
  downloadUpdateAtom,
  errorAtom,
  installUpdateAtom,
  stateAtom,
  totalAtom,
  tryAgainAtom,
  updateAtom,
  type UpdaterState,
} from "./updater-store";

export type UpdateChannel = "app-store" | "package-manager" | "self-updating";

// The answers of `get_distribution_platform` that mean the store, or the system's
// package manager, updates the program; every other answer, and none yet, leaves
// the page its own updater.
const APP_STORE_PLATFORM = "MacAppStore";
const PACKAGE_MANAGER_PLATFORM = "PackageManager";

export type Updater =
  | { channel: "app-store" }
  | { channel: "package-manager" }
  | {
      channel: "self-updating";
      checkForUpdate: () => Promise<void>;
      downloadUpdate: () => Promise<void>;
      installUpdate: () => Promise<void>;
      cancelDownload: () => Promise<void>;
      tryAgain: () => Promise<void>;
      state: UpdaterState;
      /** A download was asked for and has not answered yet. */
      downloadPending: boolean;
      error: unknown;
      /** downloaded / total; not finite while the package's size is unknown. */
      progress: number;
      /** The found release's version. */
      version: string | undefined;
    };

/** The updater of the settings page: the sidebar and the updates section share its state. */
export function useUpdater(): Updater {
  const channel = useAtomValue(channelAtom);
  const state = useAtomValue(stateAtom);
  const found = useAtomValue(updateAtom);
  const downloaded = useAtomValue(downloadedAtom);
  const total = useAtomValue(totalAtom);
  const error = useAtomValue(errorAtom);
  const downloadPending = useAtomValue(downloadPendingAtom);
  const checkForUpdate = useSetAtom(checkForUpdateAtom);
  const downloadUpdate = useSetAtom(downloadUpdateAtom);
  const installUpdate = useSetAtom(installUpdateAtom);
  const cancelDownload = useSetAtom(cancelDownloadAtom);
  const tryAgain = useSetAtom(tryAgainAtom);
  if (channel === APP_STORE_PLATFORM) return { channel: "app-store" };
  if (channel === PACKAGE_MANAGER_PLATFORM) return { channel: "package-manager" };
  return {
    channel: "self-updating",
    checkForUpdate,
    downloadUpdate,
    installUpdate,
    cancelDownload,
    tryAgain,
    state,
    downloadPending,
    error,
    progress: downloaded / total,
    version: found?.release.version,
  };
}
