import type { SettingsSectionId } from "./sidebar-groups";
import type { UpdaterStatus } from "./updates/updater-store";

/**
 * What the settings page hands over so that the program may make it again while its window is
 * hidden: the window shows the next page as the user left this one.
 */
export interface KeptSettingsPage {
  activeSection: SettingsSectionId;
  collapsedGroups: string[];
  updater: UpdaterStatus;
  /** The mounted sections' own choices (kept-values.tsx). */
  values: Record<string, unknown>;
}

/**
 * The updater's status as a next page can hold it, or undefined while a call is on its way: its
 * answer would reach a page that is gone. An error keeps only its text, as that is what shows.
 */
export function keptUpdaterStatus(status: UpdaterStatus): UpdaterStatus | undefined {
  if (status.state === "checking" || status.state === "installing") return undefined;
  if ("call" in status && status.call !== undefined) return undefined;
  if (status.state !== "error") return status;
  const { error } = status;
  const message =
    typeof error === "object" && error !== null && "message" in error && typeof error.message === "string" ? error.message : undefined;
  return { ...status, error: message !== undefined ? { message } : typeof error === "string" ? error : null };
}

/** A dialog, popover or list open on the page: something the user is in the middle of. */
export function hasOpenOverlay(root: ParentNode): boolean {
  return root.querySelector('[role="dialog"], [role="alertdialog"], [role="listbox"], [role="menu"]') !== null;
}
