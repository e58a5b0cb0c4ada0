// A page for the browser tests that shows one settings section on its own, the
// way the settings page holds it: the page's providers, and the streak
// settings from `load_settings` in an editable copy. The window label names
// the section.
import "./host.css";
import { useState, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { AppProviders } from "@/app/providers";
import { loadSettings } from "@/bridge/commands/load-settings";
import { transport } from "@/bridge/transport";
import type { StreakSettings } from "@/bridge/types";
import { createQueryClient, followWindowFocus } from "@/data/query-client";
import { StreakSettingsProvider } from "@/data/streak-settings";
import { StatisticsView } from "@/views/settings/statistics/StatisticsView";
import { UpdatesSection } from "@/views/settings/updates/UpdatesSection";

const sections: Record<string, ComponentType> = { statistics: StatisticsView, updates: UpdatesSection };

function Host({ Section, streak: initial }: { Section: ComponentType; streak: StreakSettings }) {
  const [streak, setStreak] = useState(initial);
  return (
    <StreakSettingsProvider value={streak} update={setStreak}>
      <div data-testid="section-host" className="w-[720px] p-5">
        <Section />
      </div>
    </StreakSettingsProvider>
  );
}

async function start() {
  const bridge = transport();
  const Section = sections[bridge.label];
  if (!Section) throw new Error(`no section "${bridge.label}"`);
  followWindowFocus();
  const settings = await loadSettings();
  createRoot(document.getElementById("root")!).render(
    <AppProviders platform={{ platform: bridge.platform, appVersion: "1.3.2" }} queryClient={createQueryClient()}>
      <Host Section={Section} streak={settings.streak_settings} />
    </AppProviders>,
  );
}

start().catch((error: unknown) => console.error("the section host failed", error));
