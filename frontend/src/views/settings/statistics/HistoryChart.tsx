import { useKeptState } from "../kept-values";
import { useMemo } from "react";
import { Bar, BarChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis, type TooltipContentProps } from "recharts";
import { useStatisticsContext } from "@/data/statistics-context";
import { cn } from "@/ui/cn";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/ui/select";
import { CHART_GROUPINGS, CHART_METRICS, chartBars, formatMetric, tickLabel, tooltipLabel, type ChartMetric } from "./chart-bars";
import type { ChartGrouping } from "./dates";
import { RangeSwitch } from "./stats-parts";
import { StatsRange, toQuery, type StatsRangePreset } from "./stats-range";

const COMPLETION_TICKS = [0, 0.25, 0.5, 0.75, 1];
const axis = { axisLine: false, tickLine: false, tickMargin: 6, tick: { fontSize: 10, fill: "var(--muted-foreground)" } };

function ChartTooltip({
  active,
  payload,
  grouping,
  metric,
}: Pick<TooltipContentProps<number, string>, "active" | "payload"> & { grouping: ChartGrouping; metric: ChartMetric }) {
  const bar = payload[0]?.payload as { bucket: number; value: number } | undefined;
  if (!active || !bar) return null;
  return (
    <div className="rounded-lg bg-popover px-2.5 py-1.5 text-xs text-popover-foreground ring-1 ring-foreground/10 backdrop-blur-[16px]">
      <p className="font-bold">{formatMetric(bar.value, metric)}</p>
      <p className="text-muted-foreground">{tooltipLabel(bar.bucket, grouping)}</p>
    </div>
  );
}

/** The history of one range as bars, by a grouping and a metric the user picks. */
export function HistoryChart({ preset }: { preset: StatsRangePreset }) {
  const { useStatistics } = useStatisticsContext();
  const [metric, setMetric] = useKeptState<ChartMetric>("statistics.metric", "completion_rate");
  // Kept with the range it was chosen for, so that a page made again starts from both as they were.
  const [chosen, setChosen] = useKeptState<{ preset: StatsRangePreset; grouping: ChartGrouping }>("statistics.grouping", {
    preset,
    grouping: StatsRange[preset].defaultPeriod,
  });
  // The grouping goes back to the range's default whenever the range changes, also to a range
  // that had another grouping before.
  if (chosen.preset !== preset) setChosen({ preset, grouping: StatsRange[preset].defaultPeriod });
  const grouping = chosen.preset === preset ? chosen.grouping : StatsRange[preset].defaultPeriod;

  // Formed when the range or grouping changes: a view left open over midnight keeps its window.
  const { query, formedAt } = useMemo(() => {
    const now = new Date();
    return { query: toQuery(preset, now, grouping), formedAt: now };
  }, [preset, grouping]);

  const statistics = useStatistics(query, (previous, previousQuery) =>
    previousQuery?.queryKey[1].period === query.period ? previous : undefined,
  );
  const shown = statistics.data;
  const bars = chartBars(shown, query.created_date_filter, grouping, metric, formedAt);
  const headline =
    metric === "completion_rate" ? (shown?.total.computed.completion_rate ?? 0) : (shown?.total.stats.breath_cycle_count ?? 0);

  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-baseline justify-between">
        <h4 className="font-semibold">{metric === "completion_rate" ? "Completion rate" : "Breaths taken"}</h4>
        <p>
          <span data-testid="chart-headline" className="font-semibold tabular-nums">
            {formatMetric(headline, metric)}
          </span>{" "}
          <span className="text-xs text-muted-foreground">{StatsRange[preset].label.toLowerCase()}</span>
        </p>
      </div>
      <div className="flex items-center">
        <Select value={grouping} onValueChange={(value) => setChosen({ preset, grouping: value as ChartGrouping })}>
          <SelectTrigger size="sm" aria-label="Grouping">
            <SelectValue />
          </SelectTrigger>
          <SelectContent className="dark">
            {CHART_GROUPINGS.map((g) => (
              <SelectItem key={g} value={g}>
                {g}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
        <div className="ml-auto">
          <RangeSwitch label="Metric" items={CHART_METRICS} value={metric} onChange={setMetric} />
        </div>
      </div>
      <div
        data-testid="history-chart"
        data-bars={bars.length}
        // The left margin of −12 px moves the y axis partly out of the drawing; its labels are still drawn whole.
        className={cn(
          "relative h-44 w-full transition-opacity [&_.recharts-surface]:overflow-visible",
          shown && statistics.isFetching && "opacity-50",
        )}
      >
        <ResponsiveContainer width="100%" height={176}>
          <BarChart data={bars} margin={{ top: 4, right: 0, bottom: 0, left: -12 }}>
            <CartesianGrid vertical={false} stroke="var(--border)" />
            <XAxis
              dataKey="bucket"
              {...axis}
              minTickGap={12}
              tickFormatter={(bucket: number) => tickLabel(bucket, grouping, bars.length)}
            />
            {metric === "completion_rate" ? (
              <YAxis {...axis} width={44} domain={[0, 1]} ticks={COMPLETION_TICKS} tickFormatter={(v: number) => formatMetric(v, metric)} />
            ) : (
              <YAxis {...axis} width={44} allowDecimals={false} tickFormatter={(v: number) => formatMetric(v, metric)} />
            )}
            <Tooltip
              isAnimationActive={false}
              cursor={{ fill: "color-mix(in oklab, var(--muted) 30%, transparent)" }}
              content={({ active, payload }) => <ChartTooltip active={active} payload={payload} grouping={grouping} metric={metric} />}
            />
            <Bar dataKey="value" fill="var(--primary)" radius={[8, 8, 0, 0]} maxBarSize={34} activeBar={{ fill: "var(--chart-1)" }} />
          </BarChart>
        </ResponsiveContainer>
        {shown && bars.every((bar) => bar.value === 0) && (
          <p className="pointer-events-none absolute inset-0 flex items-center justify-center text-xs text-muted-foreground">
            No sessions in this period
          </p>
        )}
      </div>
    </div>
  );
}
