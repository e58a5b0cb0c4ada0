import { Switch } from "@/ui/switch";
import { ControlRow } from "../breathing/SliderRow";
import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";

export function GeneralSection() {
  const { settings, update } = useSettings();
  return (
    <SettingsCard description="System-level behaviour for Tolvi.">
      <ControlRow label="Launch at login">
        <Switch
          aria-label="Launch at login"
          checked={settings.launch_at_login}
          onCheckedChange={(launch_at_login) => update((s) => ({ ...s, launch_at_login }))}
        />
      </ControlRow>
    </SettingsCard>
  );
}
