import { useMutation, useQueryClient } from "@tanstack/react-query";
import { invoke } from "@/bridge/transport";
import { queryKeys } from "../query-keys";

export function deletePreset(id: number): Promise<null> {
  return invoke<null>("breath_cycle_preset_delete", { id });
}

/**
 * The native side also removes the playlist sections that used the preset, so
 * both lists are fetched again; the caller does not wait for those fetches.
 */
export function useDeletePreset() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: deletePreset,
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: queryKeys.presets(), exact: true });
      void client.invalidateQueries({ queryKey: queryKeys.playlists(), exact: true });
    },
  });
}
