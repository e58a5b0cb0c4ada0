import { useState } from "react";
import type { Playlist } from "@/bridge/types";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import { failureText } from "../presets/error-text";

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
  const [state, setState] = useState<{ busy: boolean; error?: string }>({ busy: false });
  const [shownFor, setShownFor] = useState({ open, playlist });
  if (shownFor.open !== open || shownFor.playlist !== playlist) {
    setShownFor({ open, playlist });
    if (open) setState({ busy: false });
  }

  const confirm = async () => {
    if (!playlist || state.busy) return;
    setState({ busy: true });
    try {
      await onConfirm(playlist.id);
      setState({ busy: false });
      onOpenChange(false);
    } catch (failure) {
      setState({ busy: false, error: failureText(failure, "Could not delete playlist") });
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Delete playlist</DialogTitle>
          <DialogDescription>
            Delete {playlist?.name ? <em className="font-medium text-foreground not-italic">{playlist.name}</em> : "this playlist"}? Its
            sections will be removed too. This can’t be undone.
          </DialogDescription>
        </DialogHeader>
        {state.error !== undefined && (
          <p role="alert" className="text-[13px] text-destructive">
            {state.error}
          </p>
        )}
        <DialogFooter>
          <Button variant="ghost" disabled={state.busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="destructive" disabled={state.busy} onClick={() => void confirm()}>
            {state.busy ? "Deleting" : "Delete playlist"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
