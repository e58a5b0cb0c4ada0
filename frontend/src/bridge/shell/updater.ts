import type { DownloadEvent, UpdateHandle } from "../types";
import { invoke, transport } from "../transport";

/** Resolves to the available release, or null when the program is up to date. */
export function checkForUpdate(): Promise<UpdateHandle | null> {
  return invoke<UpdateHandle | null>("plugin:updater|check", {});
}

/** Resolves to the id of the downloaded package; `onEvent` hears the progress until then. */
export async function downloadUpdate(rid: number, onEvent: (event: DownloadEvent) => void): Promise<number> {
  const bridge = transport();
  const channel = bridge.transformCallback<DownloadEvent>(onEvent);
  try {
    return await bridge.invoke<number>("plugin:updater|download", { onEvent: channel, rid });
  } finally {
    bridge.unregisterCallback(channel);
  }
}

export function installUpdate(updateRid: number, bytesRid: number): Promise<null> {
  return invoke<null>("plugin:updater|install", { updateRid, bytesRid });
}

/** Ends the check or download in flight; that call then fails. */
export function cancelUpdate(): Promise<null> {
  return invoke<null>("plugin:updater|cancel", {});
}
