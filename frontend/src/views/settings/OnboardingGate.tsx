import { useQueryClient } from "@tanstack/react-query";
import { AnimatePresence, motion } from "motion/react";
import { useEffect, useState } from "react";
import { WhenFirstShown } from "@/app/when-first-shown";
import type { Settings } from "@/breathing/records";
import { emit } from "@/bridge/shell/event";
import { EVENTS } from "@/bridge/types";
import { useAppEvent } from "@/bridge/use-app-event";
import { useFireAndForget } from "@/bridge/use-fire-and-forget";
import { useSaveSettings } from "@/data/settings/save";
import { useEditableSettings } from "./editable-settings";
import { completedRecord } from "./onboarding/onboarding-steps";
import { OnboardingFlow } from "./onboarding/OnboardingFlow";
import { keptPageQueryOptions, SettingsPage } from "./SettingsPage";

/** After the onboarding first shows, the switch to the settings fades out slowly over it. */
const SLOW_FADE_AFTER_MS = 200;
const SLOW_FADE = { duration: 0.3, delay: 0.4 };

/** Shows the onboarding while it is not completed, else the settings page. */
export function OnboardingGate() {
  const { settings, isFetched, updateSettings } = useEditableSettings();
  const { mutateAsync: saveSettings } = useSaveSettings();
  const [onboardingNeeded, setOnboardingNeeded] = useState(false);
  const [completionHeard, setCompletionHeard] = useState(false);
  const [fade, setFade] = useState({ duration: 0, delay: 0 });
  const sendEvent = useFireAndForget("emitting onboarding:completed", emit);
  // Asked beside the settings, so that the settings page need not wait for it once they are here.
  const queryClient = useQueryClient();
  useEffect(() => void queryClient.prefetchQuery(keptPageQueryOptions()), [queryClient]);

  useAppEvent(EVENTS.onboardingCompleted, () => setCompletionHeard(true));

  // Each new value of the loaded settings is looked at once.
  const [seen, setSeen] = useState<Settings | undefined>(undefined);
  if (isFetched && seen !== settings) {
    setSeen(settings);
    if (settings.completed_onboarding !== true) {
      setOnboardingNeeded(true);
      setCompletionHeard(false);
    }
  }

  const view = onboardingNeeded && !completionHeard ? "onboarding" : "settings";

  useEffect(() => {
    if (view !== "onboarding") return;
    const timer = setTimeout(() => setFade(SLOW_FADE), SLOW_FADE_AFTER_MS);
    return () => clearTimeout(timer);
  }, [view]);

  if (!isFetched) return null;

  const onLastStepEnter = (flowSettings: Settings) => {
    const record = completedRecord(flowSettings);
    saveSettings(record).then(
      () => updateSettings(() => record),
      (error: unknown) => console.error("save_settings failed", error),
    );
  };
  const onComplete = () => sendEvent(EVENTS.onboardingCompleted);

  return (
    <AnimatePresence mode="wait">
      <motion.div
        key={view}
        className="size-full"
        initial={{ opacity: 0 }}
        animate={{ opacity: 1 }}
        exit={{ opacity: 0 }}
        transition={fade}
      >
        {view === "onboarding" ? (
          // Its greeting is timed from the moment it is seen.
          <WhenFirstShown>
            <OnboardingFlow initialSettings={settings} onLastStepEnter={onLastStepEnter} onComplete={onComplete} />
          </WhenFirstShown>
        ) : (
          <SettingsPage />
        )}
      </motion.div>
    </AnimatePresence>
  );
}
