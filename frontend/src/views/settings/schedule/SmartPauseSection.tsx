import { Switch } from "@/ui/switch";
import { ControlRow } from "../breathing/SliderRow";
import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";

export function SmartPauseSection() {
  const { settings, update } = useSettings();
  return (
    <SettingsCard description="Automatically hold reminders during calls and recordings.">
      <ControlRow label="Pause during meetings & calls">
        <Switch
          aria-label="Pause during meetings & calls"
          checked={settings.auto_pause.enabled}
          onCheckedChange={(enabled) => update((s) => ({ ...s, auto_pause: { ...s.auto_pause, enabled } }))}
        />
      </ControlRow>
      <p className="text-[13px] text-muted-foreground">
        Detects when any app is using your microphone or camera and holds reminders until the session ends.{" "}
        <b>Records nothing, just checks if they are active to pause reminders.</b>
      </p>
    </SettingsCard>
  );
}
