import { AnimatePresence, motion, type TargetAndTransition } from "motion/react";
import { useEffect, useEffectEvent, useState, type ReactNode } from "react";
import type { StreakCriteriaProgress } from "@/bridge/types";
import { StreakProgress } from "@/data/stats/streak-progress";
import { ProgressRing } from "@/ui/progress-ring";
import { RollingNumber } from "@/ui/rolling-number";
import { StreakIcon } from "@/ui/streak-icon";
import { CRITERION_WORDS, END_SCREEN_TIMES, pillFigures } from "./end-screen";

const ROLL_SECONDS = 2.5;
// The ring turns green only once the goal is reached.
const RING_COLORS = [
  { from: 0, color: "var(--primary)" },
  { from: 100, color: "oklch(79.2% 0.209 151.711)" },
];

/** The leaving element shrinks away first; only then does its replacement spring in. */
function Swap({ id, from, children }: { id: string; from: TargetAndTransition; children: ReactNode }) {
  return (
    <motion.div
      key={id}
      className="flex size-full items-center justify-center"
      initial={from}
      animate={{ opacity: 1, scale: 1, y: 0, transition: { type: "spring", visualDuration: 0.4, bounce: 0.15 } }}
      exit={{ opacity: 0, scale: 0.5, transition: { duration: 0.15, ease: "easeIn" } }}
    >
      {children}
    </motion.div>
  );
}

/** Rolls today's streak progress from before this session to after it, and celebrates a goal reached. */
export function StreakEndScreen({
  progressBefore,
  progressAfter,
  onCompleted,
}: {
  progressBefore: StreakCriteriaProgress;
  progressAfter: StreakCriteriaProgress;
  onCompleted: () => void;
}) {
  const [rolled, setRolled] = useState(false);
  const [badge, setBadge] = useState(false);
  const [goalText, setGoalText] = useState(false);
  const shown = StreakProgress.unwrap(rolled ? progressAfter : progressBefore);
  const kind = StreakProgress.type(progressAfter);
  const pill = pillFigures(kind, shown);

  const complete = useEffectEvent(onCompleted);
  const goalMet = useEffectEvent(() => StreakProgress.isFinished(progressAfter));
  useEffect(() => {
    const timers: ReturnType<typeof setTimeout>[] = [];
    const at = (ms: number, step: () => void) => timers.push(setTimeout(step, ms));
    at(END_SCREEN_TIMES.rollToAfter, () => setRolled(true));
    at(END_SCREEN_TIMES.judgeGoal, () => {
      if (!goalMet()) return;
      at(END_SCREEN_TIMES.badge - END_SCREEN_TIMES.judgeGoal, () => setBadge(true));
      at(END_SCREEN_TIMES.goalText - END_SCREEN_TIMES.judgeGoal, () => setGoalText(true));
    });
    at(END_SCREEN_TIMES.streakClose, () => complete());
    return () => timers.forEach(clearTimeout);
  }, []);

  return (
    <div data-testid="streak-end-screen" className="flex size-full flex-col items-center justify-center gap-3 text-white">
      <div className="size-[100px]">
        <AnimatePresence initial={false} mode="wait">
          {badge ? (
            <Swap id="badge" from={{ opacity: 0, scale: 0.7 }}>
              <StreakIcon className="h-16 w-auto" />
            </Swap>
          ) : (
            <Swap id="ring" from={{ opacity: 0, scale: 0.9 }}>
              <ProgressRing value={shown.progress} size={100} strokeWidth={6} animationDurationMs={2_500} colors={RING_COLORS}>
                <span data-testid="end-ring-percent" className="inline-flex text-(length:--text-lg) font-semibold">
                  <RollingNumber value={Math.round(shown.progress)} duration={ROLL_SECONDS} />%
                </span>
              </ProgressRing>
            </Swap>
          )}
        </AnimatePresence>
      </div>
      <div className="h-[72px]">
        <AnimatePresence initial={false} mode="wait">
          {goalText ? (
            <Swap id="goal" from={{ opacity: 0, scale: 0.9, y: 25 }}>
              <p className="text-center text-(length:--text-lg) font-medium">Todays goal has been reached!</p>
            </Swap>
          ) : (
            <Swap id="pill" from={{ opacity: 0, scale: 0.9 }}>
              <div
                data-testid="end-pill"
                className="flex items-center gap-1 rounded-xl border border-input/20 bg-muted/15 px-3 py-2 font-mono text-(length:--text-xs) text-muted-foreground/80"
              >
                <span className="inline-flex">
                  <RollingNumber value={pill.current} duration={ROLL_SECONDS} />
                  {pill.unit}
                </span>
                <span>/</span>
                <span>{pill.target}</span>
                <span>{CRITERION_WORDS[kind]}</span>
              </div>
            </Swap>
          )}
        </AnimatePresence>
      </div>
    </div>
  );
}
