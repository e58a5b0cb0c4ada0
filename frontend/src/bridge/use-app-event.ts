import { useEffect, useEffectEvent } from "react";
import { listen, type Unlisten } from "./shell/event";
import { EVENTS, type AppEvent, type AppWindow, type SchedulerEvent } from "./types";

/**
 * Listens to `name` while the component is mounted. The registration is made
 * once per name and always calls the latest handler, so re-renders never
 * re-register (and never change the listener id the events carry).
 */
export function useAppEvent<T>(name: string, handler: (event: AppEvent<T>) => void): void {
  const onEvent = useEffectEvent(handler);
  useEffect(() => {
    let mounted = true;
    let unlisten: Unlisten | undefined;
    const stop = (u: Unlisten) => {
      u().catch((error: unknown) => console.error(`unlisten ${name} failed`, error));
    };
    listen<T>(name, (event) => {
      if (mounted) onEvent(event);
    }).then(
      (u) => {
        // Unmounted while the registration was on its way: stop as soon as it answered.
        if (mounted) unlisten = u;
        else stop(u);
      },
      (error: unknown) => console.error(`listen ${name} failed`, error),
    );
    return () => {
      mounted = false;
      if (unlisten) stop(unlisten);
    };
  }, [name]);
}

export function isSchedulerEventFor(payload: unknown, key: "Triggered" | "Closed", variant: AppWindow): payload is SchedulerEvent {
  return typeof payload === "object" && payload !== null && key in payload && (payload as Record<string, unknown>)[key] === variant;
}

/** Calls `handler` for "scheduler_triggered" events meant for `variant` only. */
export function useSchedulerTriggered(variant: AppWindow, handler: (payload: SchedulerEvent) => void): void {
  useAppEvent<unknown>(EVENTS.schedulerTriggered, (event) => {
    if (isSchedulerEventFor(event.payload, "Triggered", variant)) handler(event.payload);
  });
}

/** Calls `handler` for "scheduler_closed" events meant for `variant` only. */
export function useSchedulerClosed(variant: AppWindow, handler: (payload: SchedulerEvent) => void): void {
  useAppEvent<unknown>(EVENTS.schedulerClosed, (event) => {
    console.debug("event:scheduler_closed", event);
    if (isSchedulerEventFor(event.payload, "Closed", variant)) handler(event.payload);
  });
}
