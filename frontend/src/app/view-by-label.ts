import type { ComponentType } from "react";

export interface ViewEntry {
  /** Each view is a chunk of its own, so a page fetches and keeps only its own view's code. */
  load(): Promise<ComponentType>;
}

/** Every window loads the same page; its label picks what it shows. */
export const viewByLabel: Readonly<Record<string, ViewEntry>> = {
  settings: {
    load: () => import("@/views/settings/SettingsView").then((m) => m.SettingsView),
  },
  breathing_prompt: {
    load: () => import("@/views/breathing-prompt/BreathingPromptView").then((m) => m.BreathingPromptView),
  },
  micro_breath_reminders: {
    load: () => import("@/views/micro-breath/MicroBreathView").then((m) => m.MicroBreathView),
  },
  notification: {
    load: () => import("@/views/notification/NotificationView").then((m) => m.NotificationView),
  },
};

export function viewFor(label: string): ViewEntry | undefined {
  return Object.hasOwn(viewByLabel, label) ? viewByLabel[label] : undefined;
}
