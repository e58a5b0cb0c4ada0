import { AnimatePresence, motion, useIsPresent } from "motion/react";
import type { ReactNode } from "react";
import { usePlatformContext } from "@/app/platform-context";
import type { Shortcut } from "@/bridge/types";
import { useSettingsFormNavigation } from "./navigation";
import { SectionContent } from "./sections";
import { SettingsCardEmbedding } from "./SettingsCard";
import { Sidebar } from "./Sidebar";
import { findSection, sidebarGroups } from "./sidebar-groups";
import type { Updater } from "./updates/use-updater";

const SECTION_FADE = { duration: 0.15 };

/**
 * One section, faded in and out. The section being left stays on screen while it fades out, and
 * the next one only comes after it; a control of the old one clicked then (the prompt section
 * has its own preset buttons, with the same names as the presets section's) would open a dialog
 * that goes with its section a moment later. So the old section takes no input while it fades.
 */
function SectionFade({ children }: { children: ReactNode }) {
  const present = useIsPresent();
  return (
    <motion.div
      data-testid="section"
      inert={!present}
      className={present ? undefined : "pointer-events-none"}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      transition={SECTION_FADE}
    >
      {children}
    </motion.div>
  );
}

export function SettingsForm({ availableShortcuts, updater }: { availableShortcuts: Shortcut[]; updater: Updater }) {
  const { platform } = usePlatformContext();
  const { activeSection } = useSettingsFormNavigation();
  const groups = sidebarGroups({ platform, updater });
  const { group, entry } = findSection(groups, activeSection);
  const GroupIcon = group.icon;

  return (
    <div className="size-full p-3">
      <div
        data-testid="settings-form"
        className="@container/form relative flex size-full gap-3 overflow-hidden rounded-[26px] border border-foreground/10 bg-background dark:bg-transparent"
      >
        <div
          aria-hidden="true"
          className="absolute top-0 left-[5%] h-px w-[90%] bg-linear-to-r from-transparent via-foreground/20 to-transparent"
        />
        <Sidebar groups={groups} />
        {/* The top padding sits outside the scrolling part, so scrolled content never passes under the caption buttons. */}
        <main className="@container/content flex min-w-0 flex-1 flex-col pt-2 windows:pt-8">
          <div data-testid="section-column" className="scrollbar flex min-h-0 flex-1 flex-col overflow-y-auto">
            <div className="flex items-center gap-3 border-b border-foreground/10 px-5 pb-3">
              <span className="flex size-7 items-center justify-center rounded-lg bg-linear-to-br from-primary-400 to-primary-600 text-white ring-2 ring-primary-300/60">
                <GroupIcon className="size-3.5" aria-hidden="true" />
              </span>
              <h1 className="text-base font-semibold">{entry.label}</h1>
            </div>
            <div className="px-5 py-5">
              <AnimatePresence mode="wait">
                <SectionFade key={activeSection}>
                  <SettingsCardEmbedding embedded>
                    <SectionContent id={activeSection} availableShortcuts={availableShortcuts} updater={updater} />
                  </SettingsCardEmbedding>
                </SectionFade>
              </AnimatePresence>
            </div>
          </div>
        </main>
      </div>
    </div>
  );
}
