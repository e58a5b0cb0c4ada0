import { useCallback, useRef, useState } from "react";
import { dragRegionProps } from "@/app/drag-region";
import { useCloseKeys } from "@/app/close-keys";
import { onDemand, useLoadWhenShown, useOnDemand, usePrefetchAfterLoad } from "@/app/on-demand";
import { ViewErrorBoundary, ViewFailed } from "@/app/view-error-boundary";
import { emit } from "@/bridge/shell/event";
import { EVENTS, type NotificationAction, type NotificationPayload } from "@/bridge/types";
import { useAppEvent } from "@/bridge/use-app-event";
import { useFireAndForget } from "@/bridge/use-fire-and-forget";

// The card and its animations: fetched a moment after start, run once off the page when the
// window first appears (the notification comes 122 ms later), and drawn when it comes.
const cards = onDemand(() => import("./NotificationCards"));
const warmUpCards = (module: typeof import("./NotificationCards")) => module.warmUp();

interface Entry extends NotificationPayload {
  /** This page's own number for the event: the shell's id names the listener, which every event shares. */
  key: number;
  /** The shell's id of the event that brought it. */
  id: string;
}

const ignoreCloseKeys = () => {};

/** The preamble before a reminder: one card at a time, oldest first; each leaves (duration − 1) s after it came. */
export function NotificationView() {
  const [queue, setQueue] = useState<Entry[]>([]);
  const nextKey = useRef(0);

  const remove = useCallback((key: number) => setQueue((entries) => entries.filter((entry) => entry.key !== key)), []);

  useAppEvent<NotificationPayload>(EVENTS.notification, (event) => {
    const key = ++nextKey.current;
    const removeAfterMs = (event.payload.duration - 1) * 1_000;
    // A card with no time left is removed as it comes.
    if (!(removeAfterMs > 0)) return;
    setQueue((entries) => [...entries, { ...event.payload, key, id: String(event.id) }]);
    setTimeout(() => remove(key), removeAfterMs);
  });

  // The keys are taken so that they do nothing here.
  useCloseKeys(ignoreCloseKeys);

  const sendAnswer = useFireAndForget("answering the reminder", emit);
  const answer = (key: number, action: NotificationAction) => {
    sendAnswer(EVENTS.notificationAction, action);
    remove(key);
  };

  usePrefetchAfterLoad(cards);
  useLoadWhenShown(cards, warmUpCards);
  const shown = queue[0];
  const code = useOnDemand(cards, shown !== undefined);
  return (
    <div {...dragRegionProps} data-testid="view-root" data-view="notification" className="dark h-screen w-screen font-sans text-foreground">
      <ViewErrorBoundary
        view="notification"
        resetKey={shown?.key}
        fallback={
          <ViewFailed className="flex size-full items-center justify-center px-6 text-center text-(length:--text-xs) text-muted-foreground" />
        }
      >
        {code && <code.NotificationCards shown={shown} onAnswer={answer} />}
      </ViewErrorBoundary>
    </div>
  );
}
