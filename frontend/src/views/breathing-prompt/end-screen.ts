import type { StreakCriteriaProgress, StreakProgress as ProgressValues, StreakSettings } from "@/bridge/types";
import { StreakProgress, type StreakCriterionKind } from "@/data/stats/streak-progress";

/** Milliseconds from the end screen's mount. */
export const END_SCREEN_TIMES = {
  rollToAfter: 150,
  judgeGoal: 2_500,
  badge: 3_000,
  goalText: 3_200,
  streakClose: 6_650,
  poemClose: 3_700,
} as const;

/**
 * The streak screen celebrates progress only when there is something to move:
 * streaks on, both snapshots of today present, and the goal not met before.
 */
export function showsStreakScreen(
  streakSettings: StreakSettings,
  before: StreakCriteriaProgress | undefined,
  after: StreakCriteriaProgress | undefined,
): boolean {
  return streakSettings.enabled === true && before !== undefined && after !== undefined && !StreakProgress.isFinished(before);
}

export const CRITERION_WORDS: Readonly<Record<StreakCriterionKind, string>> = {
  BreathCycles: "daily breaths",
  CompletionRate: "total completion rate",
  MinSessionCount: "daily breath sessions",
};

/**
 * What the pill counts. Breaths and sessions are whole numbers; a completion
 * rate is a fraction, which the pill shows in whole per cent.
 */
export function pillFigures(kind: StreakCriterionKind, record: ProgressValues): { current: number; target: string; unit: string } {
  if (kind === "CompletionRate") {
    return { current: Math.round(record.current * 100), target: `${Math.round(record.target * 100)}%`, unit: "%" };
  }
  return { current: Math.round(record.current), target: String(record.target), unit: "" };
}
