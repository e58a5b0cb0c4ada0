import { AlarmClockOff, Check, X } from "lucide-react";
import { useState } from "react";
import type { StreakAggregation, StreakDay, StreakProgress as ProgressValues } from "@/bridge/types";
import { useStatisticsContext } from "@/data/statistics-context";
import { useStreakSettings, useUpdateStreakSettings } from "@/data/streak-settings";
import { StreakProgress } from "@/data/stats/streak-progress";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { ProgressRing } from "@/ui/progress-ring";
import { StreakIcon } from "@/ui/streak-icon";
import { currentWeekDays, isSameLocalDay, localDateAsUtc, startOfLocalDay } from "./dates";
import { StatsTile } from "./stats-parts";
import { streakQuery } from "./stats-range";

const weekdayName = new Intl.DateTimeFormat("en", { weekday: "short" });

function StreaksDisabledCard() {
  const update = useUpdateStreakSettings();
  return (
    <StatsTile data-testid="weekly-streak-card" className="flex-1 items-center justify-center gap-2 text-center">
      <p className="text-lg">Streaks Disabled</p>
      <p className="text-muted-foreground">Breath at your own leisure and pace 😌</p>
      <Button
        variant="outline"
        onClick={() => {
          if (update) update((streak) => ({ ...streak, enabled: true }));
          else console.warn("streak settings cannot be changed here");
        }}
      >
        Enable Streaks <StreakIcon />
      </Button>
    </StatsTile>
  );
}

/** The first entry for `day` across all runs, runs and days in order. */
export function streakEntry(aggregation: StreakAggregation | undefined, day: Date): StreakDay | undefined {
  const at = localDateAsUtc(day);
  for (const run of aggregation?.streaks.streaks ?? []) {
    const found = run.find((entry) => Date.parse(entry.date) === at);
    if (found) return found;
  }
  return undefined;
}

export function streakStatus(progress: ProgressValues | undefined): string {
  if (!progress) return "";
  if (progress.current === 0) return "Getting started! 👌";
  return progress.current < progress.target ? "Keep going! 💪" : "Good job! ✅";
}

function DayCircle({
  entry,
  isToday,
  future,
  progress,
}: {
  entry: StreakDay | undefined;
  isToday: boolean;
  future: boolean;
  progress: ProgressValues | undefined;
}) {
  if (isToday && progress && progress.current < progress.target) {
    return <ProgressRing value={progress.progress} size={28} strokeWidth={3} showPercent={false} />;
  }
  return (
    <span
      data-entry={entry?.kind ?? "none"}
      className={cn(
        "flex size-7 items-center justify-center rounded-full bg-accent/30 [&_svg]:size-4",
        entry?.kind === "practiced" && "bg-green-400",
        entry?.kind === "rest" && "bg-green-500/15 text-foreground/60 dark:text-white/50",
      )}
    >
      {entry?.kind === "practiced" ? <Check /> : entry?.kind === "rest" ? <AlarmClockOff /> : future ? null : <X />}
    </span>
  );
}

function StreaksEnabledCard() {
  const { useStreaks, useTodaysStreakCompletionProgress } = useStatisticsContext();
  // The card keeps the week it first drew.
  const [week] = useState(() => currentWeekDays(new Date()));
  const streaks = useStreaks(streakQuery());
  const today = useTodaysStreakCompletionProgress();
  const progress = today.data && StreakProgress.unwrap(today.data);
  const met = progress !== undefined && progress.current >= progress.target;
  const now = new Date();
  const todayStart = startOfLocalDay(now);

  return (
    <StatsTile data-testid="weekly-streak-card" className="flex-1">
      <div className="flex items-baseline justify-between">
        <h3 className="font-semibold">Weekly Streak</h3>
        <span data-testid="streak-status" className="text-xs text-muted-foreground">
          {streakStatus(progress)}
        </span>
      </div>
      <div className="grid grid-cols-7">
        {week.map((day) => {
          const entry = streakEntry(streaks.data, day);
          const isToday = isSameLocalDay(day, now);
          return (
            <div
              key={day.getTime()}
              data-testid="streak-day"
              data-today={isToday}
              className={cn(
                "flex flex-col items-center gap-1 rounded-lg py-1.5",
                isToday && "outline-2 outline-primary outline-dashed",
                isToday && met && "outline-green-400",
              )}
            >
              <DayCircle entry={entry} isToday={isToday} future={day > todayStart} progress={progress} />
              <span
                className={cn(
                  "text-(length:--text-xs)",
                  entry?.kind === "practiced" ? "text-green-700 dark:text-green-400" : "text-foreground/60 dark:text-white/50",
                )}
              >
                {weekdayName.format(day).charAt(0)}
              </span>
            </div>
          );
        })}
      </div>
      <div className="flex items-center justify-between border-t border-dashed pt-3">
        <span className="flex items-center gap-2">
          <StreakIcon className="size-4" />
          Current Streak
        </span>
        <span data-testid="current-streak" className="tabular-nums">
          {streaks.data?.computed.current_streak?.length ?? 0}
        </span>
      </div>
    </StatsTile>
  );
}

export function WeeklyStreakCard() {
  const { enabled } = useStreakSettings();
  return enabled === true ? <StreaksEnabledCard /> : <StreaksDisabledCard />;
}
