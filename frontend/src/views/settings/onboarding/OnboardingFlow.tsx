import { useQueryClient } from "@tanstack/react-query";
import { AnimatePresence, motion } from "motion/react";
import { useEffect, useState, type ComponentType } from "react";
import { BreathingPatternConfig, type Settings } from "@/breathing/records";
import { presetQueryOptions } from "@/data/presets/find-by-id";
import { GlowBackdrop } from "@/ui/glow-backdrop";
import { SettingsFormNavigationProvider } from "../navigation";
import { DataProvider, SettingsProvider, usePresetsOnlyData } from "../settings-context";
import { dotLook, ONBOARDING_STEPS, stepAfter, stepBefore, type OnboardingStepId } from "./onboarding-steps";
import type { StepProps } from "./step-parts";
import { LaunchAtLoginStep, PatternStep, ReminderStep, SplashStep, SummaryStep, WelcomeStep } from "./steps";

const VIEWS: Record<OnboardingStepId, ComponentType<StepProps>> = {
  splash: SplashStep,
  pattern: PatternStep,
  reminder: ReminderStep,
  "launch-at-login": LaunchAtLoginStep,
  summary: SummaryStep,
  welcome: WelcomeStep,
};

const STEP_EASE = [0.25, 0.1, 0.25, 1] as const;
const STEP_FADE = {
  initial: { opacity: 0, filter: "blur(12px)" },
  // No filter at all once in, not a blur of 0 px: a software renderer draws everything under a
  // filter through it again at each frame, the step's own animations and hovers included.
  animate: { opacity: 1, filter: "blur(0px)", transitionEnd: { filter: "none" } },
  exit: { opacity: 0, filter: "blur(12px)" },
  transition: { duration: 0.38, ease: STEP_EASE },
};

function StepIndicator({ current }: { current: number }) {
  return (
    <div data-testid="step-indicator" className="absolute inset-x-0 top-6 flex justify-center gap-2">
      {ONBOARDING_STEPS.map((id, index) => (
        <motion.span
          key={id}
          data-testid="step-dot"
          data-current={index === current || undefined}
          className="h-1.5 rounded-full bg-primary"
          initial={false}
          animate={dotLook(index, current)}
          transition={{ duration: 0.3, ease: "easeInOut" }}
        />
      ))}
    </div>
  );
}

/** The first-run flow: edits a copy of the settings, which only its last step stores. */
export function OnboardingFlow({
  initialSettings,
  onLastStepEnter,
  onComplete,
}: {
  initialSettings: Settings;
  onLastStepEnter: (settings: Settings) => void;
  onComplete: () => void;
}) {
  const [step, setStep] = useState(0);
  const [settings, setSettings] = useState(initialSettings);
  const data = usePresetsOnlyData();
  // The summary names the chosen preset from its own look-up, asked here as the choice is made so
  // that the summary shows it at once.
  const queryClient = useQueryClient();
  const presetId = BreathingPatternConfig.isStatic(settings.pattern) ? settings.pattern.Static.preset_id : undefined;
  useEffect(() => {
    if (presetId !== undefined) void queryClient.prefetchQuery(presetQueryOptions(presetId));
  }, [queryClient, presetId]);
  const id = ONBOARDING_STEPS[step]!;
  const View = VIEWS[id];

  return (
    <DataProvider value={data}>
      <SettingsProvider settings={settings} updateSettings={setSettings}>
        <SettingsFormNavigationProvider>
          <div
            data-testid="onboarding"
            className="relative size-full overflow-hidden windows:bg-background [--muted-foreground:var(--muted-foreground-on-glow)] [&_.settings-card]:bg-transparent [&_.settings-card]:ring-0"
          >
            <GlowBackdrop position="top-right" opacity={0.2} />
            <GlowBackdrop position="bottom-left" opacity={0.15} />
            <StepIndicator current={step} />
            <div className="absolute inset-0 px-8 pt-14">
              <AnimatePresence mode="wait">
                <motion.div key={id} data-step={id} className="size-full" {...STEP_FADE}>
                  <View
                    onNext={() => setStep(stepAfter)}
                    onBack={() => setStep(stepBefore)}
                    onComplete={onComplete}
                    onLastStepEnter={() => onLastStepEnter(settings)}
                    isLast={step === ONBOARDING_STEPS.length - 1}
                  />
                </motion.div>
              </AnimatePresence>
            </div>
          </div>
        </SettingsFormNavigationProvider>
      </SettingsProvider>
    </DataProvider>
  );
}
