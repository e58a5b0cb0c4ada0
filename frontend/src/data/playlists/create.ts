import { invoke } from "@/bridge/transport";
import type { Playlist, PlaylistCreatePayload } from "@/bridge/types";
import { queryKeys } from "../query-keys";
import { useRefetchingMutation } from "../refetching-mutation";

export function createPlaylist(entity: PlaylistCreatePayload): Promise<Playlist> {
  return invoke<Playlist>("playlist_create", { entity });
}

/** Resolves to the created playlist (its id opens the editor) once the list has been fetched again. */
export function useCreatePlaylist() {
  return useRefetchingMutation(createPlaylist, queryKeys.playlists());
}
