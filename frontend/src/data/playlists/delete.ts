import { invoke } from "@/bridge/transport";
import { queryKeys } from "../query-keys";
import { useRefetchingMutation } from "../refetching-mutation";

export function deletePlaylist(id: number): Promise<null> {
  return invoke<null>("playlist_delete", { id });
}

export function useDeletePlaylist() {
  return useRefetchingMutation(deletePlaylist, queryKeys.playlists());
}
