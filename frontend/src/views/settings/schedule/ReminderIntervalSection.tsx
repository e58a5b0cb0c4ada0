import { minutes } from "../breathing/format";
import { ChoiceButton, SliderRow } from "../breathing/SliderRow";
import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";
import { intervalDefaults, withScheduler, type IntervalModeName } from "./schedule-values";

const MODES: IntervalModeName[] = ["fixed", "random"];

export function ReminderIntervalSection() {
  const { settings, update } = useSettings();
  const interval = settings.scheduler.interval;
  const setInterval = (next: typeof interval) => update((s) => withScheduler(s, { interval: next }));
  return (
    <SettingsCard description="Set the interval at which the reminder will be shown.">
      <div className="flex gap-2">
        {MODES.map((mode) => (
          <ChoiceButton key={mode} pressed={interval.mode === mode} onClick={() => setInterval(intervalDefaults(mode))}>
            {mode[0]!.toUpperCase() + mode.slice(1)}
          </ChoiceButton>
        ))}
      </div>
      {interval.mode === "fixed" ? (
        <SliderRow
          label="Every"
          min={1}
          max={240}
          value={interval.minutes}
          format={minutes}
          valueWidth="w-12"
          onChange={(m) => setInterval({ ...interval, minutes: m })}
        />
      ) : (
        <>
          <SliderRow
            label="Min"
            min={1}
            max={120}
            value={interval.min_minutes}
            format={minutes}
            valueWidth="w-12"
            onChange={(m) => setInterval({ ...interval, min_minutes: m })}
          />
          <SliderRow
            label="Max"
            min={1}
            max={120}
            value={interval.max_minutes}
            format={minutes}
            valueWidth="w-12"
            onChange={(m) => setInterval({ ...interval, max_minutes: m })}
          />
        </>
      )}
    </SettingsCard>
  );
}
