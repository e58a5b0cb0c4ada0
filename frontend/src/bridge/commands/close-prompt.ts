import type { AppWindow } from "../types";
import { invoke } from "../transport";

export function closePrompt(window: Extract<AppWindow, "BreathingPrompt" | "MicroBreath">): Promise<null> {
  return invoke<null>("close_prompt", { window });
}
