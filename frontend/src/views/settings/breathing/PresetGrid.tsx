import { PencilIcon, PlusIcon, Trash2Icon } from "lucide-react";
import { useState } from "react";
import type { BreathCyclePreset, BreathCyclePresetCreatePayload } from "@/bridge/types";
import { cn } from "@/ui/cn";
import { focusRing } from "@/ui/focus";
import { IconButton } from "@/ui/icon-button";
import { replacementAfterDeleting } from "../presets/current-preset";
import { DeletePresetDialog } from "../presets/DeletePresetDialog";
import { SelectedDot } from "../SelectedDot";
import { PresetDialog } from "../presets/PresetDialog";

export interface PresetGridProps {
  presets: BreathCyclePreset[];
  value: BreathCyclePreset | undefined;
  onChange: (preset: BreathCyclePreset) => void;
  onCreatePreset?: (payload: BreathCyclePresetCreatePayload) => Promise<BreathCyclePreset>;
  onUpdatePreset?: (preset: BreathCyclePreset) => Promise<unknown>;
  onDeletePreset?: (id: number) => Promise<unknown>;
  /** The grid takes two columns only where the settings form is wide enough. */
  className?: string;
}

interface DialogState {
  open: boolean;
  preset?: BreathCyclePreset;
}

const DOT_SPRING = { type: "spring", stiffness: 500, damping: 30 } as const;

export function PresetGrid({ presets, value, onChange, onCreatePreset, onUpdatePreset, onDeletePreset, className }: PresetGridProps) {
  const [dialog, setDialog] = useState<DialogState>({ open: false });
  const [deleting, setDeleting] = useState<DialogState>({ open: false });

  const submit = async (payload: BreathCyclePresetCreatePayload, edited: BreathCyclePreset | null) => {
    if (edited === null) {
      const created = await onCreatePreset!(payload);
      onChange(created);
      return;
    }
    await onUpdatePreset!({ ...edited, ...payload });
    if (value?.id === edited.id) onChange({ ...value, pattern: payload.pattern });
  };

  const confirmDelete = async (preset: BreathCyclePreset) => {
    const before = presets;
    await onDeletePreset!(preset.id);
    if (value?.id !== preset.id) return;
    const replacement = replacementAfterDeleting(before, preset.id);
    if (replacement) onChange(replacement);
  };

  return (
    <div className={cn("grid grid-cols-1 gap-2 @4xl/form:grid-cols-2", className)}>
      {presets.map((preset) => {
        const selected = value?.id === preset.id;
        return (
          <div key={preset.id} className="group/card relative">
            <button
              type="button"
              aria-pressed={selected}
              onClick={() => onChange(preset)}
              className={cn(
                "flex size-full cursor-pointer flex-col gap-0.5 rounded-[14px] border-2 p-3 text-left",
                selected ? "border-primary/50 bg-primary/10" : "border-primary/5 hover:bg-muted/40",
                focusRing,
              )}
            >
              <span className="text-(length:--text-xs) font-medium">{preset.label}</span>
              <span className="text-(length:--text-2xs) text-muted-foreground">{preset.description || <i>No description given</i>}</span>
            </button>
            <SelectedDot shown={selected} fromScale={0.7} transition={DOT_SPRING} className="top-2 right-2" />
            {!preset.is_builtin && (onUpdatePreset || onDeletePreset) && (
              <div className="absolute right-2 bottom-2 flex opacity-0 group-hover/card:opacity-100 focus-within:opacity-100">
                {onUpdatePreset && (
                  <IconButton aria-label={`Edit ${preset.label}`} onClick={() => setDialog({ open: true, preset })}>
                    <PencilIcon className="size-3.5" />
                  </IconButton>
                )}
                {onDeletePreset && (
                  <IconButton
                    destructive
                    className="text-destructive"
                    aria-label={`Delete ${preset.label}`}
                    onClick={() => setDeleting({ open: true, preset })}
                  >
                    <Trash2Icon className="size-3.5" />
                  </IconButton>
                )}
              </div>
            )}
          </div>
        );
      })}
      {onCreatePreset && (
        <button
          type="button"
          onClick={() => setDialog({ open: true })}
          className={cn(
            "flex cursor-pointer items-center justify-center gap-2 rounded-[14px] border-2 border-dashed border-border/50 p-3 text-(length:--text-xs) text-muted-foreground hover:text-foreground",
            focusRing,
          )}
        >
          <PlusIcon className="size-4" />
          Create new preset
        </button>
      )}
      {(onCreatePreset || onUpdatePreset) && (
        <PresetDialog
          open={dialog.open}
          onOpenChange={(open) => setDialog((d) => ({ ...d, open }))}
          preset={dialog.preset}
          startingPhases={value?.pattern}
          onSubmit={submit}
        />
      )}
      {onDeletePreset && (
        <DeletePresetDialog
          open={deleting.open}
          onOpenChange={(open) => setDeleting((d) => ({ ...d, open }))}
          preset={deleting.preset}
          onConfirm={confirmDelete}
        />
      )}
    </div>
  );
}
