import { SettingsCard } from "../SettingsCard";

/** Stands in for the statistics section until it is built. */
export function StatisticsView() {
  return <SettingsCard title="Statistics" description="Breath statistics" />;
}
