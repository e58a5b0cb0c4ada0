import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";
import { SwitchRow } from "../breathing/SliderRow";

export function SmartPauseSection() {
  const { settings, update } = useSettings();
  return (
    <SettingsCard description="Automatically hold reminders during calls and recordings.">
      <SwitchRow
        label="Pause during meetings & calls"
        checked={settings.auto_pause.enabled}
        onCheckedChange={(enabled) => update((s) => ({ ...s, auto_pause: { ...s.auto_pause, enabled } }))}
      />
      <p className="text-(length:--text-xs) text-muted-foreground">
        Detects when any app is using your microphone or camera and holds reminders until the session ends.{" "}
        <b>Records nothing, just checks if they are active to pause reminders.</b>
      </p>
    </SettingsCard>
  );
}
