import { invoke } from "@/bridge/transport";
import type { Playlist } from "@/bridge/types";
import { queryKeys } from "../query-keys";
import { useRefetchingMutation } from "../refetching-mutation";

export function updatePlaylist(entity: Playlist): Promise<null> {
  return invoke<null>("playlist_update", { entity });
}

export function useUpdatePlaylist() {
  return useRefetchingMutation(updatePlaylist, queryKeys.playlists());
}
