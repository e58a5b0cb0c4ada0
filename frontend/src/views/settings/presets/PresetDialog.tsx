import { useState, type FormEvent } from "react";
import type { BreathCyclePattern, BreathCyclePreset, BreathCyclePresetCreatePayload } from "@/bridge/types";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import { secondsOr } from "../breathing/format";
import { SliderRow } from "../breathing/SliderRow";
import { NameFields } from "../NameFields";
import { failureText } from "./error-text";
import { useOpenTransition } from "./use-open-transition";

export const NEW_PRESET_PHASES: BreathCyclePattern = { inhale: 4, hold_in: 0, exhale: 4, hold_out: 0 };

const NAME_MAX = 48;
const DESCRIPTION_MAX = 160;

const seconds = secondsOr("0s");
const offOrSeconds = secondsOr("Off");

export interface PresetDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  preset?: BreathCyclePreset;
  startingPhases?: BreathCyclePattern;
  onSubmit: (payload: BreathCyclePresetCreatePayload, edited: BreathCyclePreset | null) => Promise<unknown>;
}

interface Fields {
  name: string;
  description: string;
  pattern: BreathCyclePattern;
  saving: boolean;
  error: string | undefined;
}

function freshFields(preset: BreathCyclePreset | undefined, startingPhases: BreathCyclePattern | undefined): Fields {
  return {
    name: preset?.label ?? "",
    description: preset?.description ?? "",
    pattern: { ...(preset?.pattern ?? startingPhases ?? NEW_PRESET_PHASES) },
    saving: false,
    error: undefined,
  };
}

export function PresetDialog({ open, onOpenChange, preset, startingPhases, onSubmit }: PresetDialogProps) {
  const [fields, setFields] = useState(() => freshFields(preset, startingPhases));
  // The fields are set afresh each time the dialog opens, from the preset it opens for.
  if (useOpenTransition(open) === "on") setFields(freshFields(preset, startingPhases));

  const editing = preset !== undefined;
  const trimmedName = fields.name.trim();
  const setPhase = (key: keyof BreathCyclePattern) => (value: number) =>
    setFields((f) => ({ ...f, pattern: { ...f.pattern, [key]: value } }));

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (trimmedName === "" || fields.saving) return;
    setFields((f) => ({ ...f, saving: true, error: undefined }));
    try {
      await onSubmit({ label: trimmedName, description: fields.description.trim(), pattern: { ...fields.pattern } }, preset ?? null);
      setFields((f) => ({ ...f, saving: false }));
      onOpenChange(false);
    } catch (failure) {
      const error = failureText(failure, editing ? "Could not update preset" : "Could not save preset");
      setFields((f) => ({ ...f, saving: false, error }));
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <form className="flex flex-col gap-5" onSubmit={(e) => void submit(e)}>
          <DialogHeader>
            <DialogTitle>{editing ? "Edit breathing preset" : "Create breathing preset"}</DialogTitle>
            <DialogDescription>
              {editing
                ? "Tweak the name, description or phases. Changes apply immediately."
                : "Give your rhythm a name and tune the four phases. It will be saved and become your active pattern."}
            </DialogDescription>
          </DialogHeader>
          <NameFields
            autoFocus
            name={fields.name}
            description={fields.description}
            nameMax={NAME_MAX}
            descriptionMax={DESCRIPTION_MAX}
            namePlaceholder="e.g. Morning calm"
            descriptionPlaceholder="What is this rhythm for?"
            onNameChange={(name) => setFields((f) => ({ ...f, name }))}
            onDescriptionChange={(description) => setFields((f) => ({ ...f, description }))}
          />
          <div className="flex flex-col gap-3 rounded-[14px] bg-muted/10 p-3">
            <SliderRow label="Inhale" min={1} max={20} value={fields.pattern.inhale} format={seconds} onChange={setPhase("inhale")} />
            <SliderRow
              label="Hold in"
              min={0}
              max={20}
              value={fields.pattern.hold_in}
              format={offOrSeconds}
              onChange={setPhase("hold_in")}
            />
            <SliderRow label="Exhale" min={1} max={20} value={fields.pattern.exhale} format={seconds} onChange={setPhase("exhale")} />
            <SliderRow
              label="Hold out"
              min={0}
              max={20}
              value={fields.pattern.hold_out}
              format={offOrSeconds}
              onChange={setPhase("hold_out")}
            />
          </div>
          {fields.error !== undefined && (
            <p role="alert" className="text-(length:--text-xs) text-destructive">
              {fields.error}
            </p>
          )}
          <DialogFooter>
            <Button type="button" variant="ghost" disabled={fields.saving} onClick={() => onOpenChange(false)}>
              Cancel
            </Button>
            <Button type="submit" disabled={trimmedName === "" || fields.saving}>
              {fields.saving ? "Saving" : editing ? "Save changes" : "Save preset"}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
