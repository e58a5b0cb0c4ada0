import type { StreakCriteriaProgress, StreakProgress as ProgressValues } from "@/bridge/types";

export type StreakCriterionKind = "BreathCycles" | "CompletionRate" | "MinSessionCount";

/** Today's progress names its criterion by its one key; the views mostly need what lies under it. */
export const StreakProgress = {
  type: (progress: StreakCriteriaProgress): StreakCriterionKind =>
    Object.hasOwn(progress, "BreathCycles")
      ? "BreathCycles"
      : Object.hasOwn(progress, "CompletionRate")
        ? "CompletionRate"
        : "MinSessionCount",
  unwrap: (progress: StreakCriteriaProgress): ProgressValues =>
    (progress as Record<StreakCriterionKind, ProgressValues>)[StreakProgress.type(progress)],
  isFinished: (progress: StreakCriteriaProgress): boolean => {
    const { current, target } = StreakProgress.unwrap(progress);
    return current >= target;
  },
};
