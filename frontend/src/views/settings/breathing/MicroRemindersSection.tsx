import { Button } from "@/ui/button";
import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";
import { minutes, plain } from "./format";
import { withoutMicroPreset } from "./pattern-values";
import { PresetPopover } from "./PresetPopover";
import { SliderRow, SwitchRow } from "./SliderRow";

export function MicroRemindersSection() {
  const { settings, presets, update } = useSettings();
  const micro = settings.micro_reminders;
  const setMicro = (next: Partial<typeof micro>) => update((s) => ({ ...s, micro_reminders: { ...s.micro_reminders, ...next } }));
  const preset = presets.find((p) => p.id === micro.preset_id);
  const hasPreset = micro.preset_id !== undefined && micro.preset_id !== null && micro.preset_id !== 0;

  return (
    <SettingsCard description="Small breathing nudges that appear throughout the day.">
      <SwitchRow label="Enable micro reminders" checked={micro.enabled} onCheckedChange={(enabled) => setMicro({ enabled })} />
      {micro.enabled && (
        <>
          <div className="flex items-center gap-2">
            <span className="flex-1 text-(length:--text-sm)">Breath Pattern</span>
            <PresetPopover
              value={preset}
              trigger={(value) => (
                <Button variant="outline" size="sm">
                  {value?.label ?? "Default 4-4 even breath."}
                </Button>
              )}
              onChange={(chosen) => setMicro({ preset_id: chosen.id })}
            />
            {hasPreset && (
              <Button variant="secondary" size="sm" onClick={() => update(withoutMicroPreset)}>
                Use default 4-4
              </Button>
            )}
          </div>
          <SliderRow
            label="Every"
            min={1}
            max={120}
            value={micro.interval_minutes}
            format={minutes}
            valueWidth="w-12"
            onChange={(interval_minutes) => setMicro({ interval_minutes })}
          />
          <SliderRow label="Rounds" min={1} max={10} value={micro.rounds} format={plain} onChange={(r) => setMicro({ rounds: r })} />
        </>
      )}
    </SettingsCard>
  );
}
