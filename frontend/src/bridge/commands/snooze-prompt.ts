import { invoke } from "../transport";

export function snoozePrompt(delaySeconds: number): Promise<null> {
  return invoke<null>("snooze_prompt", { delaySeconds });
}
