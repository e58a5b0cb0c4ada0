import { createContext, use, type ReactNode } from "react";
import { loadStatistics, useStatistics } from "./stats/aggregation";
import { loadStatsInsights, useStatsInsights } from "./stats/insights";
import { loadStreaks, useStreaks } from "./stats/streaks";
import { loadTodaysStreakCompletionProgress, useTodaysStreakCompletionProgress } from "./stats/todays-progress";

/** The statistics views and the breathing session reach the statistics only through this value. */
export const statisticsFunctions = {
  useStatistics,
  useStreaks,
  useTodaysStreakCompletionProgress,
  useStatsInsights,
  loadStatistics,
  loadStreaks,
  loadTodaysStreakCompletionProgress,
  loadStatsInsights,
};

export type StatisticsFunctions = typeof statisticsFunctions;

const StatisticsContext = createContext<StatisticsFunctions | undefined>(undefined);

export function StatisticsContextProvider({ value = statisticsFunctions, children }: { value?: StatisticsFunctions; children: ReactNode }) {
  return <StatisticsContext value={value}>{children}</StatisticsContext>;
}

export function useStatisticsContext(): StatisticsFunctions {
  const value = use(StatisticsContext);
  if (value === undefined) throw new Error("useStatisticsContext must be used within a StatisticsContextProvider");
  return value;
}
