import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";
import { SwitchRow } from "../breathing/SliderRow";

export function GeneralSection() {
  const { settings, update } = useSettings();
  return (
    <SettingsCard description="System-level behaviour for Tolvi.">
      <SwitchRow
        label="Launch at login"
        checked={settings.launch_at_login}
        onCheckedChange={(launch_at_login) => update((s) => ({ ...s, launch_at_login }))}
      />
    </SettingsCard>
  );
}
