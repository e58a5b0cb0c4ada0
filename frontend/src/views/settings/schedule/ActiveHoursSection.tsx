import { hour } from "../breathing/format";
import { SliderRow, SwitchRow } from "../breathing/SliderRow";
import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";
import { activeHoursFor, withScheduler } from "./schedule-values";

export function ActiveHoursSection() {
  const { settings, update } = useSettings();
  const hours = settings.scheduler.active_hours;
  return (
    <SettingsCard description="Set the time window during which the reminder will be shown.">
      <SwitchRow
        label="Limit to time window"
        checked={hours !== null}
        onCheckedChange={(on) => update((s) => withScheduler(s, { active_hours: activeHoursFor(on) }))}
      />
      {hours !== null && (
        <>
          <SliderRow
            label="From"
            min={0}
            max={23}
            value={hours.start}
            format={hour}
            valueWidth="w-12"
            onChange={(start) => update((s) => withScheduler(s, { active_hours: { ...hours, start } }))}
          />
          <SliderRow
            label="To"
            min={0}
            max={23}
            value={hours.end}
            format={hour}
            valueWidth="w-12"
            onChange={(end) => update((s) => withScheduler(s, { active_hours: { ...hours, end } }))}
          />
        </>
      )}
    </SettingsCard>
  );
}
