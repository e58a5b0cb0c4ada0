import { useKeptState } from "../kept-values";
import { SettingsCard } from "../SettingsCard";
import { HistoryChart } from "./HistoryChart";
import { RangeSwitch } from "./stats-parts";
import { STATS_RANGE_PRESETS, StatsRange, type StatsRangePreset } from "./stats-range";
import { StatsDetails } from "./StatsDetails";
import { TodayCard } from "./TodayCard";
import { WeeklyStreakCard } from "./WeeklyStreakCard";

const RANGE_ITEMS = STATS_RANGE_PRESETS.map((preset) => ({ value: preset, label: StatsRange[preset].shortLabel }));

/**
 * The statistics section: today, this week's streak, the history of a range and
 * its details. Reads the statistics through the statistics context and the
 * streak switch through the streak settings holder; takes no props.
 */
export function StatisticsView() {
  // Every showing of the section starts at the last seven days.
  const [preset, setPreset] = useKeptState<StatsRangePreset>("statistics.range", "week");
  return (
    <SettingsCard description="Breath statistics">
      <div data-testid="statistics-view" className="@container/stats flex flex-col gap-4">
        <div className="flex flex-col gap-2 @5xl/stats:flex-row">
          <TodayCard />
          <WeeklyStreakCard />
        </div>
        <div className="flex items-center justify-between gap-2">
          <h3>
            <span className="font-semibold">History</span> <span className="text-xs text-muted-foreground">{StatsRange[preset].label}</span>
          </h3>
          <RangeSwitch label="Range" items={RANGE_ITEMS} value={preset} onChange={setPreset} />
        </div>
        <HistoryChart preset={preset} />
        <StatsDetails preset={preset} />
      </div>
    </SettingsCard>
  );
}
