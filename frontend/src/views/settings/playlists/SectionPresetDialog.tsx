import { useState } from "react";
import type { BreathCyclePreset, PlaylistSection } from "@/bridge/types";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import { rounds as roundsText } from "../breathing/format";
import { PresetGrid } from "../breathing/PresetGrid";
import { SliderRow } from "../breathing/SliderRow";
import { useSettings } from "../settings-context";

interface Choice {
  preset: BreathCyclePreset | undefined;
  rounds: number;
}

interface Basis {
  open: boolean;
  presetId: number;
  rounds: number;
  presets: BreathCyclePreset[];
}

export function SectionPresetDialog({
  open,
  onOpenChange,
  section,
  onUse,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  section: PlaylistSection;
  onUse: (presetId: number, rounds: number) => void;
}) {
  const { presets, createPreset, updatePreset, deletePreset } = useSettings();
  const sectionChoice = (): Choice => ({
    preset: presets.find((p) => p.id === section.breath_cycle_preset_id),
    rounds: section.rounds,
  });
  const [choice, setChoice] = useState<Choice>(sectionChoice);
  const [basis, setBasis] = useState<Basis>({ open, presetId: section.breath_cycle_preset_id, rounds: section.rounds, presets });

  // Opening, or a change of the section, starts from the section's own preset and rounds.
  // A new preset list does so only when it lost the chosen preset: a preset just
  // created or picked as the replacement of a deleted one stays chosen.
  if (basis.open !== open || basis.presetId !== section.breath_cycle_preset_id || basis.rounds !== section.rounds) {
    setBasis({ open, presetId: section.breath_cycle_preset_id, rounds: section.rounds, presets });
    if (open) setChoice(sectionChoice());
  } else if (basis.presets !== presets) {
    setBasis({ ...basis, presets });
    if (open && !presets.some((p) => p.id === choice.preset?.id)) setChoice(sectionChoice());
  }

  const chosen = choice.preset ? (presets.find((p) => p.id === choice.preset!.id) ?? choice.preset) : undefined;

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-[min(calc(100%-2rem),42rem)]">
        <DialogHeader>
          <DialogTitle>Choose a breathing preset</DialogTitle>
          <DialogDescription>Pick the rhythm this section will play, or create a new preset.</DialogDescription>
        </DialogHeader>
        <div data-testid="preset-list" className="scrollbar max-h-[60vh] overflow-y-auto">
          <PresetGrid
            presets={presets}
            value={chosen}
            onChange={(preset) => setChoice((c) => ({ ...c, preset }))}
            onCreatePreset={createPreset}
            onUpdatePreset={updatePreset}
            onDeletePreset={deletePreset}
          />
        </div>
        <SliderRow
          label="Rounds"
          min={0}
          max={30}
          value={choice.rounds}
          format={(v) => (v === 0 ? "Off" : roundsText(v))}
          valueWidth="w-20"
          onChange={(r) => setChoice((c) => ({ ...c, rounds: r }))}
        />
        <DialogFooter>
          <Button variant="ghost" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button
            disabled={chosen === undefined}
            onClick={() => {
              if (!chosen) return;
              onUse(chosen.id, choice.rounds);
              onOpenChange(false);
            }}
          >
            Use this preset
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
