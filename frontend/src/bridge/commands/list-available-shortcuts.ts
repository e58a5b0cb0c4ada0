import type { Shortcut } from "../types";
import { invoke } from "../transport";

export function listAvailableShortcuts(): Promise<Shortcut[]> {
  return invoke<Shortcut[]>("list_available_shortcuts");
}
