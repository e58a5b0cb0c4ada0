import { PlusIcon } from "lucide-react";
import { useState, type ReactNode } from "react";
import type { BreathCyclePreset } from "@/bridge/types";
import { Button } from "@/ui/button";
import { Popover, PopoverContent, PopoverList, PopoverListItem, PopoverTrigger } from "@/ui/popover";
import { useSettingsFormNavigation } from "../navigation";
import { PatternDigits } from "../presets/PatternDigits";
import { useSettings } from "../settings-context";

export function PresetPopover({
  value,
  trigger,
  onChange,
  closeOnSelect = true,
}: {
  value: BreathCyclePreset | undefined;
  /** A button element to open the list; by default a small one naming the selected preset. */
  trigger?: (value: BreathCyclePreset | undefined) => ReactNode;
  onChange: (preset: BreathCyclePreset) => void;
  closeOnSelect?: boolean;
}) {
  const { presets } = useSettings();
  const { setActiveSection } = useSettingsFormNavigation();
  const [open, setOpen] = useState(false);
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        {trigger ? (
          trigger(value)
        ) : (
          <Button variant="outline" size="sm">
            {value?.label ?? "Select Preset"}
          </Button>
        )}
      </PopoverTrigger>
      <PopoverContent
        aria-label="Presets"
        side="top"
        sideOffset={4}
        className="flex w-auto min-w-[336px] flex-col gap-1 rounded-[14px] p-2 backdrop-blur-md"
      >
        <PopoverList aria-label="Presets" className="flex flex-col gap-1">
          {presets.map((preset, index) => (
            <PopoverListItem
              key={preset.id}
              role="option"
              aria-selected={value?.id === preset.id}
              selected={value?.id === preset.id}
              first={index === 0 && !presets.some((p) => p.id === value?.id)}
              className="rounded-[10px]"
              onClick={() => {
                onChange(preset);
                if (closeOnSelect) setOpen(false);
              }}
            >
              <div className="flex min-w-0 flex-1 flex-col">
                <span className="text-(length:--text-sm) font-medium">{preset.label}</span>
                <span className="text-(length:--text-xs) text-muted-foreground">{preset.description}</span>
              </div>
              <PatternDigits pattern={preset.pattern} />
            </PopoverListItem>
          ))}
        </PopoverList>
        <Button variant="dashed" size="sm" className="w-full" onClick={() => setActiveSection("patterns")}>
          <PlusIcon />
          Edit Presets
        </Button>
      </PopoverContent>
    </Popover>
  );
}
