import { useCallback } from "react";
import { closePrompt } from "@/bridge/commands/close-prompt";
import { snoozePrompt } from "@/bridge/commands/snooze-prompt";
import { useFireAndForget } from "@/bridge/use-fire-and-forget";

type PromptWindow = Parameters<typeof closePrompt>[0];

/**
 * Ends the prompt in `window`: the native side hides it and says so with its closed event, so
 * nothing waits for the answer.
 */
export function useClosePrompt(window: PromptWindow): () => void {
  const close = useFireAndForget("close_prompt", closePrompt);
  return useCallback(() => close(window), [close, window]);
}

/** Hides the breathing prompt and asks for it again after `delaySeconds`. */
export function useSnoozePrompt(): (delaySeconds: number) => void {
  return useFireAndForget("snooze_prompt", snoozePrompt);
}

export { takeQueuedBreathingPattern } from "@/bridge/commands/take-queued-breathing-pattern";
