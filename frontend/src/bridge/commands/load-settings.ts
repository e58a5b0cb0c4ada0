import type { Settings } from "../types";
import { invoke } from "../transport";

/** Reads settings.json afresh; never fails on the native side. */
export function loadSettings(): Promise<Settings> {
  return invoke<Settings>("load_settings");
}
