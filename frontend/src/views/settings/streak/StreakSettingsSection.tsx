import type { Settings } from "@/breathing/records";
import { Switch } from "@/ui/switch";
import { useSettings } from "../settings-context";
import { SettingsCard } from "../SettingsCard";
import { RestDaysEditor } from "./RestDaysEditor";
import { StreakCriterionEditor } from "./StreakCriterionEditor";

type Criteria = Settings["streak_settings"]["criteria"];

export function StreakSettingsSection() {
  const { settings, update } = useSettings();
  const streak = settings.streak_settings;
  const setCriteria = (next: Partial<Criteria>) =>
    update((s) => ({
      ...s,
      streak_settings: { ...s.streak_settings, criteria: { ...s.streak_settings.criteria, ...next } },
    }));
  return (
    <SettingsCard description="Determine how streaks are calculated and how rest days are treated.">
      <div className="flex flex-col gap-1">
        <div className="flex items-center justify-between gap-4">
          <span className="text-(length:--text-sm)">Enable streaks?</span>
          <Switch
            aria-label="Enable streaks?"
            checked={streak.enabled === true}
            onCheckedChange={(enabled) => update((s) => ({ ...s, streak_settings: { ...s.streak_settings, enabled } }))}
          />
        </div>
        <p className="text-(length:--text-xs) text-muted-foreground">
          We know maintaining streaks can be more stressful than helpful for some. So turning it of is always a good option!
        </p>
      </div>
      <div className="flex flex-col gap-2">
        <span className="text-(length:--text-sm)">Streak day</span>
        <StreakCriterionEditor value={streak.criteria.min_completion} onChange={(min_completion) => setCriteria({ min_completion })} />
      </div>
      <div className="flex flex-col gap-2">
        <span className="text-(length:--text-sm)">Rest days</span>
        <RestDaysEditor value={streak.criteria.break_days} onChange={(break_days) => setCriteria({ break_days })} />
      </div>
    </SettingsCard>
  );
}
