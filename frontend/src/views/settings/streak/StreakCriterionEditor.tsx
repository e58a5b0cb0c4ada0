import { MinCompletion, type MinCompletionKind } from "@/breathing/records";
import type { StreakMinCompletion } from "@/bridge/types";
import { plain } from "../breathing/format";
import { SliderRow } from "../breathing/SliderRow";
import { KindSelect } from "./KindSelect";
import { useKindSwitch } from "./use-kind-switch";
import { completionFraction, completionPercent } from "./streak-values";

const KINDS: readonly { kind: MinCompletionKind; label: string; description: string }[] = [
  { kind: "CompletionRate", label: "Completion rate", description: "A day counts when its sessions reach an average completion rate." },
  { kind: "BreathCycles", label: "Breath cycles", description: "A day counts when enough full breath cycles are taken." },
  { kind: "MinSessionCount", label: "Sessions", description: "A day counts when enough sessions are finished." },
];

export function StreakCriterionEditor({ value, onChange }: { value: StreakMinCompletion; onChange: (value: StreakMinCompletion) => void }) {
  const kind = MinCompletion.kind(value);
  const chooseKind = useKindSwitch("streak.criterion", value, kind, MinCompletion.defaultFor, onChange);
  return (
    <div className="flex flex-col gap-3">
      <KindSelect label="Streak day" kinds={KINDS} value={kind} onChange={chooseKind} />
      {"CompletionRate" in value && (
        <SliderRow
          label="At least"
          min={5}
          max={100}
          step={5}
          value={completionPercent(value.CompletionRate)}
          format={(v) => `${v}%`}
          valueWidth="w-12"
          onChange={(v) => onChange({ CompletionRate: completionFraction(v) })}
        />
      )}
      {"BreathCycles" in value && (
        <SliderRow
          label="At least"
          min={1}
          max={200}
          value={value.BreathCycles}
          format={plain}
          valueWidth="w-12"
          onChange={(v) => onChange({ BreathCycles: v })}
        />
      )}
      {"MinSessionCount" in value && (
        <SliderRow
          label="At least"
          min={1}
          max={20}
          value={value.MinSessionCount}
          format={plain}
          valueWidth="w-12"
          onChange={(v) => onChange({ MinSessionCount: v })}
        />
      )}
    </div>
  );
}
