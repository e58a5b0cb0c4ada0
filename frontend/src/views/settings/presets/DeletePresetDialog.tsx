import type { BreathCyclePreset } from "@/bridge/types";
import { ConfirmDeleteDialog } from "../ConfirmDeleteDialog";
import { useSettings } from "../settings-context";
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
  const inUse = preset !== undefined && currentPresetId(settings) === preset.id;
  return (
    <ConfirmDeleteDialog
      open={open}
      onOpenChange={onOpenChange}
      subject={preset}
      title="Delete preset"
      description={
        inUse ? (
          "This preset is currently being used."
        ) : (
          <>
            Delete <span className="font-medium text-foreground">{preset?.label}</span>? This can’t be undone.
          </>
        )
      }
      confirmLabel="Delete preset"
      failureFallback="Could not delete preset"
      canConfirm={!inUse}
      onConfirm={onConfirm}
    />
  );
}
