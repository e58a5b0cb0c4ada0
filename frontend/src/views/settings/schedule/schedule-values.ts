import type { Settings } from "@/breathing/records";
import type { ActiveHours, IntervalMode, Shortcut, ShortcutTrigger } from "@/bridge/types";

// How the schedule and shortcut sections turn a choice into the settings they store.

export type IntervalModeName = IntervalMode["mode"];

/** Choosing a mode always starts from its defaults, also the mode already in effect. */
export function intervalDefaults(mode: IntervalModeName): IntervalMode {
  return mode === "fixed" ? { mode: "fixed", minutes: 45 } : { mode: "random", min_minutes: 20, max_minutes: 60 };
}

/** The hours chosen before are not remembered: switching the limit on gives 09:00 to 18:00. */
export function activeHoursFor(limited: boolean): ActiveHours | null {
  return limited ? { start: 9, end: 18 } : null;
}

export const withScheduler = (settings: Settings, next: Partial<Settings["scheduler"]>): Settings => ({
  ...settings,
  scheduler: { ...settings.scheduler, ...next },
});

export const SHORTCUT_TRIGGERS: readonly { trigger: ShortcutTrigger; label: string }[] = [
  { trigger: "BreathingStarted", label: "Breathing Started" },
  { trigger: "BreathingEnded", label: "Breathing Ended" },
  { trigger: "MicroBreathStarted", label: "Micro Breath Started" },
  { trigger: "MicroBreathEnded", label: "Micro Breath Ended" },
];

/** Appends the shortcut unless one of that name is bound already. */
export function bindShortcut(settings: Settings, trigger: ShortcutTrigger, name: string): Settings {
  const bound = settings.shortcuts[trigger] ?? [];
  if (bound.some((s) => s.name === name)) return settings;
  return { ...settings, shortcuts: { ...settings.shortcuts, [trigger]: [...bound, { name }] } };
}

/** Removes every entry of that name; the trigger keeps its key, possibly with an empty list. */
export function unbindShortcut(settings: Settings, trigger: ShortcutTrigger, name: string): Settings {
  const bound = settings.shortcuts[trigger] ?? [];
  return { ...settings, shortcuts: { ...settings.shortcuts, [trigger]: bound.filter((s) => s.name !== name) } };
}

/** The available shortcuts not yet bound to a trigger, in the available list's order. */
export function unboundShortcuts(available: readonly Shortcut[], bound: readonly Shortcut[]): Shortcut[] {
  return available.filter((a) => !bound.some((b) => b.name === a.name));
}
