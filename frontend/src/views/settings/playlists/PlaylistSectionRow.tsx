import { GripVerticalIcon, PencilIcon, Trash2Icon } from "lucide-react";
import { Reorder, useDragControls } from "motion/react";
import type { BreathCyclePreset, PlaylistSection } from "@/bridge/types";
import { IconButton } from "@/ui/icon-button";
import { rounds as roundsText } from "../breathing/format";
import { PatternDigits } from "../presets/PatternDigits";

export function PlaylistSectionRow({
  section,
  position,
  preset,
  onChangePreset,
  onRemove,
}: {
  section: PlaylistSection;
  position: number;
  preset: BreathCyclePreset | undefined;
  onChangePreset: () => void;
  onRemove: () => void;
}) {
  const controls = useDragControls();
  return (
    <Reorder.Item
      value={section}
      dragListener={false}
      dragControls={controls}
      data-testid="playlist-section-row"
      className="flex items-center gap-3 rounded-[14px] border border-border/30 bg-background p-2"
    >
      <span
        role="button"
        tabIndex={-1}
        aria-label="Drag to reorder"
        className="cursor-grab touch-none text-muted-foreground"
        onPointerDown={(event) => controls.start(event)}
      >
        <GripVerticalIcon className="size-4" />
      </span>
      <span className="flex size-6 shrink-0 items-center justify-center rounded-md bg-muted text-(length:--text-2xs)">{position}</span>
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-(length:--text-xs) font-medium">{preset ? preset.label : <i>Unknown preset</i>}</span>
        <span className="truncate text-(length:--text-2xs) text-muted-foreground">{preset?.description || <i>No description</i>}</span>
      </div>
      <div className="hidden items-center gap-3 @md/content:flex">
        {preset && <PatternDigits pattern={preset.pattern} />}
        <span className="text-(length:--text-xs) text-muted-foreground" title={roundsText(section.rounds)}>{`×${section.rounds}`}</span>
      </div>
      <IconButton aria-label="Change preset" onClick={onChangePreset}>
        <PencilIcon className="size-3.5" />
      </IconButton>
      <IconButton destructive className="text-destructive" aria-label="Remove section" onClick={onRemove}>
        <Trash2Icon className="size-3.5" />
      </IconButton>
    </Reorder.Item>
  );
}
