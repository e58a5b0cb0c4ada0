import { useQuery } from "@tanstack/react-query";
import { motion } from "motion/react";
import { useEffect, useEffectEvent, useRef, useState } from "react";
import { BreathingPatternConfig } from "@/breathing/records";
import { presetQueryOptions } from "@/data/presets/find-by-id";
import { Button } from "@/ui/button";
import { BreathingPromptSection } from "../breathing/BreathingPromptSection";
import { ReminderIntervalSection } from "../schedule/ReminderIntervalSection";
import { useSettings } from "../settings-context";
import { GREETING, WELCOME } from "./letterings";
import { intervalSummary, patternSummary } from "./onboarding-steps";
import { OnboardingOptionCard, StepColumn, StepHeading, StepNavigation, type StepProps } from "./step-parts";
import { StrokeLettering } from "./StrokeLettering";

const rise = (delay: number, duration: number) => ({
  initial: { opacity: 0, y: 8 },
  animate: { opacity: 1, y: 0 },
  transition: { delay, duration, ease: "easeOut" as const },
});

export function SplashStep({ onNext }: StepProps) {
  return (
    <StepColumn className="items-center justify-center text-center">
      <StrokeLettering lettering={GREETING} />
      <motion.p className="max-w-80 text-lg leading-relaxed text-muted-foreground" {...rise(2.3, 0.6)}>
        Take a breath — We'll set things up so Tolvi works just right for you.
      </motion.p>
      <motion.div {...rise(2.8, 0.5)}>
        <Button variant="glass-primary" size="xl2" className="px-10" onClick={onNext}>
          Get started
        </Button>
      </motion.div>
    </StepColumn>
  );
}

export function PatternStep({ onNext, onBack }: StepProps) {
  return (
    <StepColumn>
      <div className="flex min-h-0 flex-1 gap-6">
        <motion.div
          className="flex w-2/5 flex-col justify-center"
          initial={{ opacity: 0, x: "75%" }}
          whileInView={{ opacity: 1, x: 0 }}
          viewport={{ once: true }}
          transition={{ duration: 0.6, ease: "easeOut" }}
        >
          <StepHeading
            title="Choose your breath"
            description="Pick a rhythm that feels natural. You can change this anytime in Settings."
          />
        </motion.div>
        <motion.div
          className="min-w-0 flex-1 overflow-y-auto"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          transition={{ delay: 0.5, duration: 0.6 }}
        >
          <BreathingPromptSection isOnboarding />
        </motion.div>
      </div>
      <StepNavigation onBack={onBack} onNext={onNext} />
    </StepColumn>
  );
}

export function ReminderStep({ onNext, onBack }: StepProps) {
  return (
    <StepColumn>
      <div className="mx-auto flex w-full max-w-xl flex-1 flex-col gap-8">
        <StepHeading title="How often to breathe?" description="Tolvi will nudge you gently at this interval throughout your day." />
        <ReminderIntervalSection />
      </div>
      <StepNavigation onBack={onBack} onNext={onNext} />
    </StepColumn>
  );
}

export function LaunchAtLoginStep({ onNext, onBack }: StepProps) {
  const { settings, update } = useSettings();
  const choose = (launch_at_login: boolean) => update((s) => ({ ...s, launch_at_login }));
  return (
    <StepColumn>
      <div className="mx-auto flex w-full max-w-xl flex-1 flex-col items-center gap-8">
        <StepHeading
          title="Start at login?"
          description="Tolvi can launch automatically when you log in so it's always there when you need it."
        />
        <div className="flex w-full flex-col items-center gap-3">
          <OnboardingOptionCard
            title="Yes, launch at login"
            description="Tolvi starts quietly in the background whenever you log in."
            selected={settings.launch_at_login}
            onSelect={() => choose(true)}
          />
          <OnboardingOptionCard
            title="No, I'll open it myself"
            description="You stay in control. Launch Tolvi whenever you want."
            selected={!settings.launch_at_login}
            onSelect={() => choose(false)}
          />
        </div>
      </div>
      <StepNavigation onBack={onBack} onNext={onNext} />
    </StepColumn>
  );
}

function SummaryRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex items-center justify-between gap-4 px-4 py-3">
      <dt className="text-(length:--text-xs) text-muted-foreground">{label}</dt>
      <dd className="text-(length:--text-xs) font-medium">{value}</dd>
    </div>
  );
}

export function SummaryStep({ onNext }: StepProps) {
  const { settings } = useSettings();
  const pattern = settings.pattern;
  const presetId = BreathingPatternConfig.isStatic(pattern) ? pattern.Static.preset_id : 0;
  const preset = useQuery({ ...presetQueryOptions(presetId), enabled: BreathingPatternConfig.isStatic(pattern) });
  return (
    <StepColumn>
      <div className="mx-auto flex w-full max-w-xl flex-col gap-8">
        <StepHeading title="You're all set" description="Here's what we've set up for you. You can adjust everything in Settings." />
        <dl className="divide-y divide-border/50 rounded-xl border border-border/50 bg-muted/10">
          <SummaryRow label="Breathing pattern" value={patternSummary(pattern, preset)} />
          <SummaryRow label="Reminder interval" value={intervalSummary(settings.scheduler.interval)} />
          <SummaryRow label="Launch at login" value={settings.launch_at_login ? "Yes" : "No"} />
        </dl>
        <Button variant="glass-primary" size="xl2" className="w-full" onClick={onNext}>
          Start Tolvi
        </Button>
      </div>
    </StepColumn>
  );
}

/** After the lettering, the end waits this long; a lettering that never finishes ends it all the same. */
const AFTER_LETTERING_MS = 2_200;
const LONGEST_MS = 8_000;
const CHECK_EVERY_MS = 300;

export function WelcomeStep({ onComplete, onLastStepEnter }: StepProps) {
  const [letteringDone, setLetteringDone] = useState(false);
  const completed = useRef(false);
  const complete = useEffectEvent(() => {
    if (completed.current) return;
    completed.current = true;
    onComplete();
  });
  const enter = useEffectEvent(() => onLastStepEnter());

  useEffect(() => {
    enter();
  }, []);

  useEffect(() => {
    const start = Date.now();
    const check = setInterval(() => {
      if (Date.now() - start <= LONGEST_MS) return;
      clearInterval(check);
      complete();
    }, CHECK_EVERY_MS);
    return () => clearInterval(check);
  }, []);

  useEffect(() => {
    if (!letteringDone) return;
    const timer = setTimeout(() => complete(), AFTER_LETTERING_MS);
    return () => clearTimeout(timer);
  }, [letteringDone]);

  return (
    <div className="flex h-full items-center justify-center">
      <StrokeLettering lettering={WELCOME} onFinished={() => setLetteringDone(true)} />
    </div>
  );
}
