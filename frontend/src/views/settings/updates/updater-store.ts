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

// One store for the whole settings page, so the sidebar and the section see the
// same values and they outlive the section.
export const stateAtom = atom<UpdaterState>("idle");
export const updateAtom = atom<FoundUpdate | null>(null);
export const downloadedAtom = atom(0);
export const totalAtom = atom(0);
export const errorAtom = atom<unknown>(undefined);
/** From the download call until it answers: the state stays "download-ready" until its first message. */
export const downloadPendingAtom = atom(false);
const cancelRequestedAtom = atom(false);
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

// A failed check, download or install waits in "error" until the user tries again.
function fail(set: Setter, error: unknown): void {
  set(stateAtom, "error");
  set(errorAtom, error);
}

export const checkForUpdateAtom = atom(null, async (get, set) => {
  if (get(stateAtom) !== "idle") {
    console.warn("Updater is not idle");
    return;
  }
  console.log("checking for update");
  set(stateAtom, "checking");
  set(checksStartedAtom, (n) => n + 1);
  set(downloadedAtom, 0);
  set(totalAtom, 0);
  try {
    const release = await updater.checkForUpdate();
    if (release) {
      set(updateAtom, { release });
      set(stateAtom, "download-ready");
    } else {
      set(stateAtom, "idle");
    }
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
  set(downloadPendingAtom, true);
  set(cancelRequestedAtom, false);
  const onEvent = (event: DownloadEvent) => {
    set(stateAtom, "downloading");
    switch (event.event) {
      case "Started":
        set(totalAtom, event.data.contentLength ?? 0);
        break;
      case "Progress":
        set(downloadedAtom, (downloaded) => downloaded + event.data.chunkLength);
        break;
      case "Finished":
        set(stateAtom, "downloaded");
        break;
    }
  };
  try {
    const bytesRid = await updater.downloadUpdate(found.release.rid, onEvent);
    set(updateAtom, { ...found, bytesRid });
  } catch (error) {
    if (get(cancelRequestedAtom)) {
      // Cancelled by the user: the release can be downloaded again.
      set(stateAtom, "download-ready");
      set(downloadedAtom, 0);
      set(totalAtom, 0);
    } else {
      fail(set, error);
    }
  } finally {
    set(downloadPendingAtom, false);
    set(cancelRequestedAtom, false);
  }
});

export const cancelDownloadAtom = atom(null, async (get, set) => {
  if (!get(downloadPendingAtom)) {
    console.warn("No download to cancel");
    return;
  }
  console.log("cancelling the download");
  set(cancelRequestedAtom, true);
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
  set(errorAtom, undefined);
  set(updateAtom, null);
  set(stateAtom, "idle");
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
  set(stateAtom, "installing");
  console.log("installing update");
  try {
    await updater.installUpdate(found.release.rid, found.bytesRid);
    set(updateAtom, { release: found.release });
    set(stateAtom, "installed");
  } catch (error) {
    fail(set, error);
  }
});
