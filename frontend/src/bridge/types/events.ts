// Payloads of the events the pages hear and send.

export type AppWindow = "BreathingPrompt" | "MicroBreath" | "Settings" | "Notification";

export type SchedulerEvent = { Triggered: AppWindow } | { Closed: AppWindow };

export interface NotificationPayload {
  notification_type: "BreathingPrompt";
  duration: number;
}

export type NotificationAction = "StartNow" | "Skip" | "Finished" | { Snooze: number };

/** An event as a page listener receives it; `id` names the listener registration. */
export interface AppEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export const EVENTS = {
  schedulerTriggered: "scheduler_triggered",
  schedulerClosed: "scheduler_closed",
  notification: "notification",
  notificationAction: "breathing_prompt_preamble_notification_action",
  onboardingCompleted: "onboarding:completed",
} as const;
