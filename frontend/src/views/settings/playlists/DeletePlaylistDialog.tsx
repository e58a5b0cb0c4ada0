import type { Playlist } from "@/bridge/types";
import { ConfirmDeleteDialog } from "../ConfirmDeleteDialog";

export function DeletePlaylistDialog({
  open,
  onOpenChange,
  playlist,
  onConfirm,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  playlist: Playlist | undefined;
  onConfirm: (id: number) => Promise<unknown>;
}) {
  return (
    <ConfirmDeleteDialog
      open={open}
      onOpenChange={onOpenChange}
      subject={playlist}
      title="Delete playlist"
      description={
        <>
          Delete {playlist?.name ? <em className="font-medium text-foreground not-italic">{playlist.name}</em> : "this playlist"}? Its
          sections will be removed too. This can’t be undone.
        </>
      }
      confirmLabel="Delete playlist"
      failureFallback="Could not delete playlist"
      onConfirm={(p) => onConfirm(p.id)}
    />
  );
}
