import { queryOptions, useQuery } from "@tanstack/react-query";
import { invoke } from "@/bridge/transport";
import type { Playlist } from "@/bridge/types";
import { queryKeys } from "../query-keys";

export function findAllPlaylists(): Promise<Playlist[]> {
  return invoke<Playlist[]>("playlist_find_all");
}

export const playlistsQueryOptions = () => queryOptions({ queryKey: queryKeys.playlists(), queryFn: findAllPlaylists });

export function usePlaylists() {
  return useQuery(playlistsQueryOptions());
}
