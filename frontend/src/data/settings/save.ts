import { useMutation, useQueryClient } from "@tanstack/react-query";
import { saveSettings } from "@/bridge/commands/save-settings";
import type { Settings } from "@/bridge/types";
import { queryKeys } from "../query-keys";

/**
 * Stores the settings whole. A stored record is what a load would answer, so
 * the cache takes it as it is instead of asking again.
 */
export function useSaveSettings() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: saveSettings,
    onSuccess: (_answer: null, sent: Settings) => client.setQueryData(queryKeys.settings(), sent),
  });
}
