import { useState, type ReactNode } from "react";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import { failureText } from "./presets/error-text";

/**
 * A delete confirmation: busy while the deletion runs, closed when it
 * succeeded, open with an alert when it failed. Opening it, or giving it
 * another subject, clears what an earlier attempt left.
 */
export function ConfirmDeleteDialog<T>({
  open,
  onOpenChange,
  subject,
  title,
  description,
  confirmLabel,
  failureFallback,
  canConfirm = true,
  onConfirm,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  subject: T | undefined;
  title: string;
  description: ReactNode;
  confirmLabel: string;
  failureFallback: string;
  /** Without it the footer offers only Cancel. */
  canConfirm?: boolean;
  onConfirm: (subject: T) => Promise<unknown>;
}) {
  const [state, setState] = useState<{ busy: boolean; error?: string }>({ busy: false });
  const [shownFor, setShownFor] = useState({ open, subject });
  if (shownFor.open !== open || shownFor.subject !== subject) {
    setShownFor({ open, subject });
    if (open) setState({ busy: false });
  }

  const confirm = async () => {
    if (subject === undefined || state.busy) return;
    setState({ busy: true });
    try {
      await onConfirm(subject);
      setState({ busy: false });
      onOpenChange(false);
    } catch (failure) {
      setState({ busy: false, error: failureText(failure, failureFallback) });
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{description}</DialogDescription>
        </DialogHeader>
        {state.error !== undefined && (
          <p role="alert" className="text-(length:--text-xs) text-destructive">
            {state.error}
          </p>
        )}
        <DialogFooter>
          <Button variant="ghost" disabled={state.busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          {canConfirm && (
            <Button variant="destructive" disabled={state.busy} onClick={() => void confirm()}>
              {state.busy ? "Deleting" : confirmLabel}
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
