import { atom, type Setter } from "jotai";
import { unwrap } from "jotai/utils";
import { getDistributionPlatform } from "@/bridge/commands/get-distribution-platform";
import * as updater from "@/bridge/shell/updater";
import type { DownloadEvent, UpdateHandle } from "@/bridge/types";

export type UpdaterState = "idle" | "checking" | "download-ready" | "downloading" | "downloaded" | "installing" | "installed" | "error";

export interface FoundUpdate {
  release: UpdateHandle;
  /** The downloaded package, once the download call has answered. */
  bytesRid?: number;
}

/** While the download call has not answered; a cancel asked for turns its failure into a way back. */
interface DownloadCall {
  cancelRequested: boolean;
}

/**
 * Where the updater is, holding only what that step has: a byte count without a download, an
 * install without a package or an error beside a running step cannot be written down.
 */
export type UpdaterStatus =
  | { state: "idle" }
  | { state: "checking" }
  | { state: "download-ready"; found: FoundUpdate; call?: DownloadCall }
  | { state: "downloading" | "downloaded"; found: FoundUpdate; call?: DownloadCall; downloaded: number; total: number }
  | { state: "installing"; found: Required<FoundUpdate> }
  | { state: "installed"; found: FoundUpdate }
  | { state: "error"; error: unknown; found?: FoundUpdate };

// One store for the whole settings page, so the sidebar and the section see the
// same values and they outlive the section.
export const statusAtom = atom<UpdaterStatus>({ state: "idle" });
export const stateAtom = atom((get) => get(statusAtom).state);
export const updateAtom = atom((get) => {
  const status = get(statusAtom);
  return "found" in status ? (status.found ?? null) : null;
});
export const downloadedAtom = atom((get) => {
  const status = get(statusAtom);
  return "downloaded" in status ? status.downloaded : 0;
});
export const totalAtom = atom((get) => {
  const status = get(statusAtom);
  return "total" in status ? status.total : 0;
});
export const errorAtom = atom((get) => {
  const status = get(statusAtom);
  return status.state === "error" ? status.error : undefined;
});
/** From the download call until it answers: the state stays "download-ready" until its first message. */
export const downloadPendingAtom = atom((get) => {
  const status = get(statusAtom);
  return "call" in status && status.call !== undefined;
});
/**
 * Counts the checks started. A check that finds nothing may pass through
 * "checking" back to "idle" within one render; the count still tells the
 * automatic check that a new idle spell has begun.
 */
export const checksStartedAtom = atom(0);

/** Asked once per store; until it answers, and when it fails, the page behaves as self-updating. */
export const channelAtom = unwrap(
  atom(async () => {
    try {
      return await getDistributionPlatform();
    } catch (error) {
      console.error("get_distribution_platform failed", error);
      return undefined;
    }
  }),
  () => undefined,
);

type DownloadStatus = Extract<UpdaterStatus, { state: "download-ready" | "downloading" | "downloaded" }>;

const isDownload = (status: UpdaterStatus): status is DownloadStatus =>
  status.state === "download-ready" || status.state === "downloading" || status.state === "downloaded";

// A failed check, download or install waits in "error" until the user tries again.
function fail(set: Setter, error: unknown, found?: FoundUpdate): void {
  set(statusAtom, { state: "error", error, found });
}

export const checkForUpdateAtom = atom(null, async (get, set) => {
  if (get(stateAtom) !== "idle") {
    console.warn("Updater is not idle");
    return;
  }
  console.log("checking for update");
  set(statusAtom, { state: "checking" });
  set(checksStartedAtom, (n) => n + 1);
  try {
    const release = await updater.checkForUpdate();
    set(statusAtom, release ? { state: "download-ready", found: { release } } : { state: "idle" });
  } catch (error) {
    fail(set, error);
  }
});

export const downloadUpdateAtom = atom(null, async (get, set) => {
  const found = get(updateAtom);
  if (!found) {
    console.warn("No update found");
    return;
  }
  if (get(stateAtom) !== "download-ready" || get(downloadPendingAtom)) {
    console.warn("Update not ready to download");
    return;
  }
  console.log("downloading update");
  set(statusAtom, { state: "download-ready", found, call: { cancelRequested: false } });
  // Each message moves the download on, as long as the download is what the updater is doing.
  const whileDownloading = (change: (status: Extract<UpdaterStatus, { state: "downloading" | "downloaded" }>) => UpdaterStatus) =>
    set(statusAtom, (status) => {
      if (!isDownload(status)) return status;
      const downloading = status.state === "download-ready" ? { ...status, downloaded: 0, total: 0 } : status;
      return change({ ...downloading, state: "downloading" });
    });
  const onEvent = (event: DownloadEvent) => {
    switch (event.event) {
      case "Started":
        whileDownloading((status) => ({ ...status, total: event.data.contentLength ?? 0 }));
        break;
      case "Progress":
        whileDownloading((status) => ({ ...status, downloaded: status.downloaded + event.data.chunkLength }));
        break;
      case "Finished":
        whileDownloading((status) => ({ ...status, state: "downloaded" }));
        break;
      default:
        whileDownloading((status) => status);
    }
  };
  try {
    const bytesRid = await updater.downloadUpdate(found.release.rid, onEvent);
    set(statusAtom, (status) => (isDownload(status) ? { ...status, found: { ...found, bytesRid }, call: undefined } : status));
  } catch (error) {
    const status = get(statusAtom);
    if ("call" in status && status.call?.cancelRequested) {
      // Cancelled by the user: the release can be downloaded again.
      set(statusAtom, { state: "download-ready", found });
    } else {
      fail(set, error, found);
    }
  }
});

export const cancelDownloadAtom = atom(null, async (get, set) => {
  if (!get(downloadPendingAtom)) {
    console.warn("No download to cancel");
    return;
  }
  console.log("cancelling the download");
  set(statusAtom, (status) => ("call" in status && status.call ? { ...status, call: { cancelRequested: true } } : status));
  try {
    await updater.cancelUpdate();
  } catch (error) {
    console.error("cancelling the download failed", error);
  }
});

/** After a failure: forget it and the release, and check again. */
export const tryAgainAtom = atom(null, async (get, set) => {
  if (get(stateAtom) !== "error") {
    console.warn("Nothing to try again");
    return;
  }
  set(statusAtom, { state: "idle" });
  await set(checkForUpdateAtom);
});

export const installUpdateAtom = atom(null, async (get, set) => {
  const found = get(updateAtom);
  // Until the download call has answered there is no package to install, even after its last message.
  if (get(stateAtom) !== "downloaded" || (found && found.bytesRid === undefined)) {
    console.warn("Update not downloaded");
    return;
  }
  if (!found || found.bytesRid === undefined) return;
  const { release, bytesRid } = found;
  set(statusAtom, { state: "installing", found: { release, bytesRid } });
  console.log("installing update");
  try {
    await updater.installUpdate(release.rid, bytesRid);
    set(statusAtom, { state: "installed", found: { release } });
  } catch (error) {
    fail(set, error, found);
  }
});
