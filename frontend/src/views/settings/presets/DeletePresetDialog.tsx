import { useState } from "react";
import type { BreathCyclePreset } from "@/bridge/types";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import { useSettings } from "../settings-context";
import { failureText } from "./error-text";
import { currentPresetId } from "./current-preset";

export function DeletePresetDialog({
  open,
  onOpenChange,
  preset,
  onConfirm,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  preset: BreathCyclePreset | undefined;
  onConfirm: (preset: BreathCyclePreset) => Promise<unknown>;
}) {
  const { settings } = useSettings();
  const [state, setState] = useState<{ busy: boolean; error?: string }>({ busy: false });
  const [shownFor, setShownFor] = useState<{ open: boolean; preset: BreathCyclePreset | undefined }>({ open, preset });
  if (shownFor.open !== open || shownFor.preset !== preset) {
    setShownFor({ open, preset });
    if (open) setState({ busy: false });
  }

  const inUse = preset !== undefined && currentPresetId(settings) === preset.id;

  const confirm = async () => {
    if (!preset || state.busy) return;
    setState({ busy: true });
    try {
      await onConfirm(preset);
      setState({ busy: false });
      onOpenChange(false);
    } catch (failure) {
      setState({ busy: false, error: failureText(failure, "Could not delete preset") });
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Delete preset</DialogTitle>
          <DialogDescription>
            {inUse ? (
              "This preset is currently being used."
            ) : (
              <>
                Delete <span className="font-medium text-foreground">{preset?.label}</span>? This can’t be undone.
              </>
            )}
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
          {!inUse && (
            <Button variant="destructive" disabled={state.busy} onClick={() => void confirm()}>
              {state.busy ? "Deleting" : "Delete preset"}
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
