import { BreakDays, WEEKDAYS, type BreakDaysKind } from "@/breathing/records";
import type { StreakBreakDays } from "@/bridge/types";
import { ChoiceButton, SliderRow } from "../breathing/SliderRow";
import { KindSelect } from "./KindSelect";
import { useKindSwitch } from "./use-kind-switch";
import { toggleRestDay } from "./streak-values";

const KINDS: readonly { kind: BreakDaysKind; label: string; description: string }[] = [
  { kind: "DynamicSkipDays", label: "Flexible skip days", description: "Miss a few days each week without losing the streak." },
  { kind: "FixedRestDays", label: "Fixed rest days", description: "Chosen weekdays are always rest days." },
];

export function RestDaysEditor({ value, onChange }: { value: StreakBreakDays; onChange: (value: StreakBreakDays) => void }) {
  const kind = BreakDays.kind(value);
  const chooseKind = useKindSwitch("streak.restDays", value, kind, BreakDays.defaultFor, onChange);
  return (
    <div className="flex flex-col gap-3">
      <KindSelect label="Rest days" kinds={KINDS} value={kind} onChange={chooseKind} />
      {"DynamicSkipDays" in value && (
        <SliderRow
          label="Per week"
          min={0}
          max={6}
          value={value.DynamicSkipDays.allowed}
          format={(v) => `${v}d`}
          valueWidth="w-12"
          onChange={(allowed) => onChange({ DynamicSkipDays: { allowed } })}
        />
      )}
      {"FixedRestDays" in value && (
        <div className="flex flex-wrap gap-1.5">
          {WEEKDAYS.map((day) => {
            const chosen = value.FixedRestDays.rest_days.includes(day);
            return (
              <ChoiceButton
                key={day}
                pressed={chosen}
                onClick={() => onChange({ FixedRestDays: { rest_days: toggleRestDay(value.FixedRestDays.rest_days, day) } })}
              >
                {day}
              </ChoiceButton>
            );
          })}
        </div>
      )}
    </div>
  );
}
