import { useKeptState } from "../kept-values";
import { ChevronRightIcon, ListMusicIcon, PlusIcon, Trash2Icon } from "lucide-react";
import { useState } from "react";
import type { Playlist } from "@/bridge/types";
import { Button } from "@/ui/button";
import { EmptyState } from "@/ui/empty-state";
import { focusRing } from "@/ui/focus";
import { IconButton } from "@/ui/icon-button";
import { cn } from "@/ui/cn";
import { sections as sectionCount } from "../breathing/format";
import { failureText } from "../presets/error-text";
import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";
import { DeletePlaylistDialog } from "./DeletePlaylistDialog";
import { PlaylistEditor } from "./PlaylistEditor";
import { deleteLabel, NEW_PLAYLIST } from "./playlist-edit";

function PlaylistList({ onOpen }: { onOpen: (id: number) => void }) {
  const { playlists, createPlaylist, deletePlaylist } = useSettings();
  const [creating, setCreating] = useState(false);
  const [createError, setCreateError] = useKeptState<string | undefined>("playlists.createError", undefined);
  const [deleting, setDeleting] = useState<{ open: boolean; playlist?: Playlist }>({ open: false });

  const create = async () => {
    if (creating) return;
    setCreating(true);
    setCreateError(undefined);
    try {
      const created = await createPlaylist!(NEW_PLAYLIST);
      onOpen(created.id);
    } catch (failure) {
      setCreateError(failureText(failure, "Could not create playlist"));
    } finally {
      setCreating(false);
    }
  };

  return (
    <>
      {createError !== undefined && (
        <p role="alert" className="text-xs text-destructive">
          {createError}
        </p>
      )}
      {playlists.length === 0 ? (
        <EmptyState icon={<ListMusicIcon className="size-4" />}>You don’t have any playlists yet.</EmptyState>
      ) : (
        <ul className="flex flex-col gap-2">
          {playlists.map((playlist) => (
            <li key={playlist.id} className="flex items-center gap-2 rounded-[14px] border border-border/30 bg-foreground/[0.02] pr-2">
              <button
                type="button"
                onClick={() => onOpen(playlist.id)}
                className={cn("flex min-w-0 flex-1 cursor-pointer items-center gap-3 p-3 text-left", focusRing)}
              >
                <span className="flex min-w-0 flex-1 flex-col">
                  <span className="truncate text-(length:--text-xs) font-medium">{playlist.name || <i>Untitled</i>}</span>
                  <span className="truncate text-(length:--text-2xs) text-muted-foreground">
                    {playlist.description || <i>No description</i>}
                  </span>
                </span>
                <span className="text-(length:--text-2xs) text-muted-foreground">{sectionCount(playlist.sections.length)}</span>
                <ChevronRightIcon className="size-4 text-muted-foreground" aria-hidden="true" />
              </button>
              <IconButton
                destructive
                className="text-destructive"
                aria-label={deleteLabel(playlist.name)}
                onClick={() => setDeleting({ open: true, playlist })}
              >
                <Trash2Icon className="size-3.5" />
              </IconButton>
            </li>
          ))}
        </ul>
      )}
      <Button variant="dashed" className="w-full" disabled={creating} onClick={() => void create()}>
        <PlusIcon />
        {creating ? "Creating" : "Create playlist"}
      </Button>
      <DeletePlaylistDialog
        open={deleting.open}
        onOpenChange={(open) => setDeleting((d) => ({ ...d, open }))}
        playlist={deleting.playlist}
        onConfirm={(id) => deletePlaylist!(id)}
      />
    </>
  );
}

export function PlaylistsSection() {
  const { playlists } = useSettings();
  const [editedId, setEditedId] = useKeptState<number | undefined>("playlists.edited", undefined);
  const edited = playlists.find((p) => p.id === editedId);
  return (
    <SettingsCard
      description={
        edited
          ? "Reorder sections, swap presets, and tweak details. Changes save automatically."
          : "Curated sequences of breathing presets. Build your own playlist of rhythms."
      }
    >
      {edited ? (
        <PlaylistEditor key={edited.id} playlist={edited} onClose={() => setEditedId(undefined)} />
      ) : (
        <PlaylistList onOpen={setEditedId} />
      )}
    </SettingsCard>
  );
}
