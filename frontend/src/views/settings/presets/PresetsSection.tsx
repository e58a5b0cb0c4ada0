import { PencilIcon, PlusIcon, Trash2Icon, WindIcon } from "lucide-react";
import { useState } from "react";
import type { BreathCyclePreset } from "@/bridge/types";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { EmptyState } from "@/ui/empty-state";
import { IconButton } from "@/ui/icon-button";
import { withCreatedPreset } from "../breathing/pattern-values";
import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";
import { builtinFirst, currentPresetId } from "./current-preset";
import { DeletePresetDialog } from "./DeletePresetDialog";
import { PatternDigits } from "./PatternDigits";
import { PresetDialog } from "./PresetDialog";

// A closing dialog keeps its preset, so its texts stay put while it fades out.
interface OpenDialog {
  open: boolean;
  preset?: BreathCyclePreset;
}

function Pill({ children, current = false }: { children: string; current?: boolean }) {
  return (
    <span
      className={cn(
        "shrink-0 rounded-full px-1.5 text-(length:--text-2xs) tracking-wide uppercase",
        current ? "bg-primary text-white/90" : "border border-border text-muted-foreground",
      )}
    >
      {children}
    </span>
  );
}

function PresetRow({
  preset,
  current,
  onEdit,
  onDelete,
}: {
  preset: BreathCyclePreset;
  current: boolean;
  onEdit: () => void;
  onDelete: () => void;
}) {
  return (
    <li
      data-testid="preset-row"
      className={cn(
        "group/row flex items-center gap-3 rounded-[14px] border p-3",
        current ? "border-primary/50 bg-primary/10" : "border-border/30 bg-foreground/[0.02] hover:border-border/60",
      )}
    >
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <div className="flex min-w-0 items-center gap-2">
          <span className="truncate text-(length:--text-xs) font-medium">{preset.label || <i>Untitled</i>}</span>
          {preset.is_builtin && <Pill>Built-in</Pill>}
          {current && <Pill current>Current</Pill>}
        </div>
        <span className="truncate text-(length:--text-2xs) text-muted-foreground">{preset.description || <i>No description</i>}</span>
      </div>
      <PatternDigits pattern={preset.pattern} />
      {!preset.is_builtin && (
        <div className="flex opacity-0 group-hover/row:opacity-100 focus-within:opacity-100">
          <IconButton aria-label={`Edit ${preset.label}`} onClick={onEdit}>
            <PencilIcon className="size-3.5" />
          </IconButton>
          <IconButton destructive aria-label={`Delete ${preset.label}`} className="text-destructive" onClick={onDelete}>
            <Trash2Icon className="size-3.5" />
          </IconButton>
        </div>
      )}
    </li>
  );
}

export function PresetsSection() {
  const { settings, update, presets, createPreset, updatePreset, deletePreset } = useSettings();
  const [dialog, setDialog] = useState<OpenDialog>({ open: false });
  const [deleting, setDeleting] = useState<OpenDialog>({ open: false });
  const current = currentPresetId(settings);

  return (
    <SettingsCard description="Manage the breathing rhythms available throughout the app. Built-in presets are read-only; create your own to fit your practice.">
      {presets.length === 0 ? (
        <EmptyState icon={<WindIcon className="size-4" />}>No breath cycle presets yet.</EmptyState>
      ) : (
        <ul className="flex flex-col gap-2">
          {builtinFirst(presets).map((preset) => (
            <PresetRow
              key={preset.id}
              preset={preset}
              current={preset.id === current}
              onEdit={() => setDialog({ open: true, preset })}
              onDelete={() => setDeleting({ open: true, preset })}
            />
          ))}
        </ul>
      )}
      <Button variant="dashed" size="sm" className="w-full" onClick={() => setDialog({ open: true })}>
        <PlusIcon className="size-3" />
        Create preset
      </Button>
      <PresetDialog
        open={dialog.open}
        onOpenChange={(open) => setDialog((d) => ({ ...d, open }))}
        preset={dialog.preset}
        onSubmit={async (payload, edited) => {
          if (edited) return updatePreset!({ ...edited, ...payload });
          const created = await createPreset!(payload);
          update((s) => withCreatedPreset(s, created));
        }}
      />
      <DeletePresetDialog
        open={deleting.open}
        onOpenChange={(open) => setDeleting((d) => ({ ...d, open }))}
        preset={deleting.preset}
        onConfirm={(preset) => deletePreset!(preset.id)}
      />
    </SettingsCard>
  );
}
