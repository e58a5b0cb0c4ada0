import { invoke } from "@/bridge/transport";
import type { Playlist } from "@/bridge/types";

/** Only the pattern resolution reads one playlist, directly and without the cache. */
export function findPlaylistById(id: number): Promise<Playlist> {
  return invoke<Playlist>("playlist_find_by_id", { id });
}
