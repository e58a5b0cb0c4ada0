import { AnimatePresence } from "motion/react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { NotificationAction } from "@/bridge/types";
import { NotificationCard } from "./NotificationCard";

/** The card on show and its fades: the page fetches this with its first notification. */
export function NotificationCards({
  shown,
  onAnswer,
}: {
  shown: { key: number; duration: number } | undefined;
  onAnswer: (key: number, action: NotificationAction) => void;
}) {
  return (
    <AnimatePresence mode="wait">
      {shown && <NotificationCard key={shown.key} duration={shown.duration} onAnswer={(action) => onAnswer(shown.key, action)} />}
    </AnimatePresence>
  );
}

const ignoreAnswer = () => {};

/**
 * Draws a card into an element outside the page and takes it down again. Code a page has never
 * run runs slowly the first time: the first card took about 45 ms from its event to its first
 * frame, a later one about 15 ms. The page does this as its window appears, in the moment
 * before the first notification comes.
 */
export function warmUp(): void {
  const root = createRoot(document.createElement("div"));
  try {
    flushSync(() => root.render(<NotificationCards shown={{ key: 0, duration: 30 }} onAnswer={ignoreAnswer} />));
  } finally {
    root.unmount();
  }
}
