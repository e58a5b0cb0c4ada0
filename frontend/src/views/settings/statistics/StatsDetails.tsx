import { useMemo } from "react";
import type { StatsInsights } from "@/bridge/types";
import { useStatisticsContext } from "@/data/statistics-context";
import { cn } from "@/ui/cn";
import { DetailCard, SegmentedBar, StatGrid, StatsTile, StatTile } from "./stats-parts";
import { formatCount, formatDecimal, formatDuration, formatPercent, ratioOrZero } from "./format";
import { fromPreset, type StatsRangePreset } from "./stats-range";

// The native side writes a figure it could not compute finitely as null.
const n = (value: number | null | undefined): number => value ?? 0;
const orDash = (value: number, text: string) => (value > 0 ? text : "–");

const PHASE_COLORS = ["#8b7efc", "#624ad3", "#db7431", "#a33e25"] as const;

const firstSessionDate = new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short", year: "numeric" });

const RHYTHM = [
  { key: "morning", label: "Morning", hint: "05–12" },
  { key: "afternoon", label: "Afternoon", hint: "12–17" },
  { key: "evening", label: "Evening", hint: "17–22" },
  { key: "night", label: "Night", hint: "22–05" },
] as const;

// Monday 1 January 2024 and the six days after it, named in UTC.
const WEEK_DAYS = Array.from({ length: 7 }, (_, i) => Date.UTC(2024, 0, 1 + i));
const narrowDay = new Intl.DateTimeFormat(undefined, { weekday: "narrow", timeZone: "UTC" });
const longDay = new Intl.DateTimeFormat(undefined, { weekday: "long", timeZone: "UTC" });

function Volume({ insights, preset }: { insights: StatsInsights; preset: StatsRangePreset }) {
  const first = insights.first_session_date;
  return (
    <DetailCard title="Volume">
      <StatGrid>
        <StatTile label="Breathing time" value={formatDuration(n(insights.total_breathing_seconds))} />
        <StatTile label="Sessions" value={formatCount(insights.totals.computed.session_count)} />
        <StatTile label="Breaths taken" value={formatCount(insights.totals.stats.breath_cycle_count)} />
        <StatTile label="Avg session" value={formatDuration(n(insights.avg_session_seconds))} />
        <StatTile label="Longest session" value={formatDuration(n(insights.longest_session_seconds))} />
        <StatTile label="Breaths per session" value={formatDecimal(n(insights.avg_breaths_per_session))} />
      </StatGrid>
      <p className="text-xs text-muted-foreground">
        {preset === "all" ? "Breathing since" : "First session in period"} {first ? firstSessionDate.format(new Date(first)) : "–"}
      </p>
    </DetailCard>
  );
}

function BreathAnatomy({ insights }: { insights: StatsInsights }) {
  const { stats } = insights.totals;
  const ratio = n(insights.exhale_inhale_ratio);
  const breath = n(insights.avg_breath_seconds);
  const perMinute = n(insights.breaths_per_minute);
  const phases = [
    { label: "Inhale", value: stats.inhalation_seconds_total },
    { label: "Hold in", value: stats.in_hold_seconds_total },
    { label: "Exhale", value: stats.exhalation_seconds_total },
    { label: "Hold out", value: stats.out_hold_seconds_total },
  ];
  return (
    <DetailCard title="Breath anatomy">
      <SegmentedBar
        label="Time spent per breath phase"
        segments={phases.map((phase, i) => ({ ...phase, color: PHASE_COLORS[i]! }))}
        format={formatDuration}
      />
      <StatGrid>
        <StatTile
          label="Inhale : exhale"
          value={orDash(ratio, `1 : ${formatDecimal(ratio)}`)}
          hint="A longer exhale than inhale helps the body settle."
        />
        <StatTile label="Avg breath" value={orDash(breath, `${formatDecimal(breath)}s`)} />
        <StatTile
          label="Breaths per minute"
          value={orDash(perMinute, formatDecimal(perMinute))}
          hint="Around 6 per minute is often called resonance breathing."
        />
      </StatGrid>
    </DetailCard>
  );
}

function Rhythm({ insights }: { insights: StatsInsights }) {
  const hours = RHYTHM.map((row) => ({ ...row, value: insights.time_of_day[row.key] }));
  const busiestHours = Math.max(...hours.map((row) => row.value));
  const days = WEEK_DAYS.map((day, i) => ({ day, count: insights.weekday_counts[i] ?? 0 }));
  const busiestDay = Math.max(...days.map((d) => d.count));
  return (
    <DetailCard title="Rhythm">
      <div className="flex flex-col gap-1.5">
        {hours.map((row) => (
          <div
            key={row.key}
            className="flex items-center gap-2 text-(length:--text-xs)"
            title={`${row.label} (${row.hint}): ${row.value} sessions`}
          >
            <span className="w-16 text-muted-foreground">{row.label}</span>
            <span className="h-2 flex-1 overflow-hidden rounded-full bg-muted/40">
              <span className="block h-full rounded-full bg-primary" style={{ width: `${ratioOrZero(row.value, busiestHours) * 100}%` }} />
            </span>
            <span className="w-8 text-right tabular-nums">{formatCount(row.value)}</span>
          </div>
        ))}
      </div>
      <div className="grid grid-cols-7 gap-1">
        {days.map(({ day, count }) => (
          <div key={day} className="flex flex-col items-center gap-1" title={`${longDay.format(day)}: ${count} sessions`}>
            <span className="text-(length:--text-2xs) text-muted-foreground tabular-nums">{formatCount(count)}</span>
            <span className="flex h-12 w-full max-w-6 items-end overflow-hidden rounded-md bg-muted/40">
              <span className="block w-full rounded-md bg-primary" style={{ height: `${ratioOrZero(count, busiestDay) * 100}%` }} />
            </span>
            <span className="text-(length:--text-2xs) text-muted-foreground">{narrowDay.format(day)}</span>
          </div>
        ))}
      </div>
      <StatGrid>
        <StatTile label="Days practiced" value={`${formatCount(insights.active_days)} of ${formatCount(insights.span_days)}`} />
        <StatTile label="Consistency" value={formatPercent(n(insights.consistency))} />
      </StatGrid>
    </DetailCard>
  );
}

function Sessions({ insights }: { insights: StatsInsights }) {
  const { stats, computed } = insights.totals;
  const endedEarly = stats.skipped_session_count_total + stats.snoozed_session_count_total;
  return (
    <DetailCard title="Sessions">
      <SegmentedBar
        label="How sessions ended"
        segments={[
          { label: "Finished", value: stats.finished_session_count_total, color: "#8b7efc" },
          { label: "Snoozed", value: stats.snoozed_session_count_total, color: "#624ad3" },
          { label: "Skipped", value: stats.skipped_session_count_total, color: "#db7431" },
        ]}
        format={(count) => `${formatCount(count)} · ${formatPercent(ratioOrZero(count, computed.session_count))}`}
      />
      <StatGrid>
        <StatTile label="Avg completion" value={formatPercent(computed.completion_rate)} />
        <StatTile
          label="Progress when ended early"
          value={endedEarly > 0 ? formatPercent(n(insights.partial_completion_avg)) : "–"}
          hint="Every breath taken counts, even in sessions that ended early."
        />
      </StatGrid>
    </DetailCard>
  );
}

/** What the sessions of a range add up to, in four cards. */
export function StatsDetails({ preset }: { preset: StatsRangePreset }) {
  const { useStatsInsights } = useStatisticsContext();
  const query = useMemo(() => fromPreset(preset, new Date()), [preset]);
  const { data: insights, isPlaceholderData } = useStatsInsights(query, { keepPrevious: true });

  let body = null;
  if (insights && insights.totals.computed.session_count === 0) {
    body = (
      <StatsTile>
        <p className="text-muted-foreground">
          {preset === "all" ? "Detailed stats appear after your first session." : "No sessions in this period."}
        </p>
      </StatsTile>
    );
  } else if (insights) {
    body = (
      <div className="grid grid-cols-1 gap-2 @3xl/stats:grid-cols-2">
        <Volume insights={insights} preset={preset} />
        <BreathAnatomy insights={insights} />
        <Rhythm insights={insights} />
        <Sessions insights={insights} />
      </div>
    );
  }
  return (
    <section data-testid="stats-details" className={cn("flex flex-col gap-3 transition-opacity", isPlaceholderData && "opacity-50")}>
      <h3 className="font-semibold">Details</h3>
      {body}
    </section>
  );
}
