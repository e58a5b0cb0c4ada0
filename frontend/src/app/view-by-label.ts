import type { ComponentType } from "react";
import { BreathingPromptView } from "@/views/breathing-prompt/BreathingPromptView";
import { MicroBreathView } from "@/views/micro-breath/MicroBreathView";
import { NotificationView } from "@/views/notification/NotificationView";
import { SettingsView } from "@/views/settings/SettingsView";

/** Every window loads the same page; its label picks what it shows. */
export const viewByLabel: Readonly<Record<string, ComponentType>> = {
  settings: SettingsView,
  breathing_prompt: BreathingPromptView,
  micro_breath_reminders: MicroBreathView,
  notification: NotificationView,
};

export function viewFor(label: string): ComponentType | undefined {
  return Object.hasOwn(viewByLabel, label) ? viewByLabel[label] : undefined;
}
