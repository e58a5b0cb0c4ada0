import { useStatisticsContext } from "@/data/statistics-context";
import { ProgressRing } from "@/ui/progress-ring";
import { StatsTile } from "./stats-parts";
import { todayQuery } from "./stats-range";

/** A rate of sessions; "0%" wherever the division has no number (no sessions, nothing loaded). */
function rate(count: number | undefined, sessions: number | undefined): string {
  const value = Math.round(((count ?? NaN) / (sessions ?? NaN)) * 100);
  return Number.isFinite(value) ? `${value}%` : "0%";
}

function Row({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex justify-between gap-4 text-(length:--text-xs)">
      <span className="text-muted-foreground">{label}</span>
      <span className="tabular-nums">{value}</span>
    </div>
  );
}

export function TodayCard() {
  const { useStatistics } = useStatisticsContext();
  // Formed at every drawing, so the card follows the day.
  const { data } = useStatistics(todayQuery(new Date()));
  const total = data?.total;
  return (
    <StatsTile data-testid="today-card" className="flex-1">
      <div className="flex items-baseline justify-between">
        <h3 className="font-semibold">Today</h3>
        <span className="text-xs text-muted-foreground">How its going.</span>
      </div>
      <div className="flex gap-6">
        <div className="flex flex-col gap-4">
          <span className="text-(length:--text-xs) font-medium">Session completion rate</span>
          <ProgressRing value={(total?.computed.completion_rate ?? 0) * 100} size={100} strokeWidth={8} />
        </div>
        <div className="flex flex-1 flex-col gap-1">
          <span className="text-(length:--text-xs) font-medium">Stats</span>
          <Row label="Sessions" value={total ? String(total.computed.session_count) : ""} />
          <Row label="Breaths taken" value={total ? String(total.stats.breath_cycle_count) : ""} />
          <Row label="Skip rate" value={rate(total?.stats.skipped_session_count_total, total?.computed.session_count)} />
          <Row label="Snooze rate" value={rate(total?.stats.snoozed_session_count_total, total?.computed.session_count)} />
        </div>
      </div>
    </StatsTile>
  );
}
