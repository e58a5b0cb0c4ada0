import type { Settings } from "../types";
import { invoke } from "../transport";

export function saveSettings(newSettings: Settings): Promise<null> {
  return invoke<null>("save_settings", { newSettings });
}
